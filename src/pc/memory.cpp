#include "pc/memory.h"

#include <cstdlib>
#include <memory>
#include <new>

namespace Pc {
namespace {

struct FreeMemory {
  void operator()(uint8_t* memory) const { std::free(memory); }
};
using MemoryBlock = std::unique_ptr<uint8_t[], FreeMemory>;

// Zeroed by calloc: a block this large comes as fresh pages from the host,
// zero until first touched, so only the pages in use (the screens, the
// transfer area) are ever faulted in.
MemoryBlock NewBlankMemory() {
  void* block;
  while (!(block = std::calloc(MemorySize, 1))) {
    // As operator new does: the new handler, or bad_alloc without one.
    const std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
  MemoryBlock memory(static_cast<uint8_t*>(block));
  for (uint16_t seg : {ColourScreenSeg, MonoScreenSeg}) {
    uint8_t* screen = memory.get() + LinearAddress(seg, 0);
    for (uint32_t i = 0; i < ScreenBytes; i += 2) {
      screen[i] = ' ';
      screen[i + 1] = 0x07;
    }
  }
  return memory;
}

MemoryBlock& Memory() {
  static MemoryBlock memory = NewBlankMemory();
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
