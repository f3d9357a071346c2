// The register block of a service call: the ten 16-bit words that a software
// interrupt reads and leaves behind on the PC.
#pragma once

#include <cstdint>

struct RegisterBlock {
  uint16_t AX = 0, BX = 0, CX = 0, DX = 0, BP = 0, SI = 0, DI = 0, DS = 0, ES = 0, Flags = 0;
};

constexpr uint16_t CarryFlag = 0x0001;

inline uint8_t LowByte(uint16_t word) {
  return static_cast<uint8_t>(word & 0xFF);
}
inline uint8_t HighByte(uint16_t word) {
  return static_cast<uint8_t>(word >> 8);
}
inline uint16_t MakeWord(uint8_t high, uint8_t low) {
  return static_cast<uint16_t>((high << 8) | low);
}
inline void SetLowByte(uint16_t& word, uint8_t value) {
  word = static_cast<uint16_t>((word & 0xFF00) | value);
}
inline void SetHighByte(uint16_t& word, uint8_t value) {
  word = static_cast<uint16_t>((word & 0x00FF) | (value << 8));
}
