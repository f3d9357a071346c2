#include "pc/memory.h"

#include <cstring>
#include <memory>

namespace Pc {
namespace {

std::unique_ptr<uint8_t[]> NewBlankMemory() {
  std::unique_ptr<uint8_t[]> memory(new uint8_t[MemorySize]);
  std::memset(memory.get(), 0, MemorySize);
  for (uint16_t seg : {ColourScreenSeg, MonoScreenSeg}) {
    uint8_t* screen = memory.get() + LinearAddress(seg, 0);
    for (uint32_t i = 0; i < ScreenBytes; i += 2) {
      screen[i] = ' ';
      screen[i + 1] = 0x07;
    }
  }
  return memory;
}

std::unique_ptr<uint8_t[]>& Memory() {
  static std::unique_ptr<uint8_t[]> memory = NewBlankMemory();
  return memory;
}

}  // namespace

uint8_t* MemoryAt(uint32_t linear) {
  return Memory().get() + (linear & (MemorySize - 1));
}

void ResetMemory() {
  Memory() = NewBlankMemory();
}

}  // namespace Pc
