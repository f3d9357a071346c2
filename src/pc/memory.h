// The emulated PC's real-mode memory: one 1 MiB address space addressed as
// segment * 16 + offset. The two text screens live in it (colour at B8000h,
// monochrome at B0000h), and so does the transfer area through which service
// calls hand buffers back and forth (DS:DX, ES:DI).
#pragma once

#include <cstddef>
#include <cstdint>

namespace Pc {

constexpr uint32_t MemorySize = 1u << 20;
constexpr uint16_t ColourScreenSeg = 0xB800;
constexpr uint16_t MonoScreenSeg = 0xB000;
constexpr uint32_t ScreenBytes = 80 * 25 * 2;

// A free area below the video memory for buffers that service calls fill.
constexpr uint16_t TransferSeg = 0x9000;
constexpr uint32_t TransferBytes = 0x1000;

// The linear address of segment:offset, wrapped into the 1 MiB space as a
// real-mode address wraps.
inline uint32_t LinearAddress(uint16_t seg, uint16_t off) {
  return ((static_cast<uint32_t>(seg) << 4) + off) & (MemorySize - 1);
}

// The byte at a linear address. The caller keeps multi-byte accesses inside
// the space; nothing here checks them.
uint8_t* MemoryAt(uint32_t linear);
inline uint8_t* MemoryAt(uint16_t seg, uint16_t off) {
  return MemoryAt(LinearAddress(seg, off));
}

// Puts the memory into its power-on state: all zero, both screens blank
// (blanks in the light grey on black attribute 07h).
void ResetMemory();

}  // namespace Pc
