/*
 * Maps more than was asked and trims both ends, since mmap promises page alignment only;
 * UnmapPages later needs the same byte count.
 */
#include <sys/mman.h>

#include <cstdint>

#include "console/pages.h"

namespace Console {

unsigned char* MapPages(size_t bytes, size_t alignment) {
  void* mapped =
      mmap(nullptr, bytes + alignment, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  // The aligned part is kept; what lies before and behind it goes back.
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  // Rounds up: with alignment 0x200000, a start of 0x10201000 becomes 0x10400000. The result stays
  // below start + alignment, so `bytes` still fit behind it.
  const uintptr_t aligned = (start + alignment - 1) & ~(uintptr_t{alignment} - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  if (const uintptr_t after = start + bytes + alignment - (aligned + bytes); after > 0)
    munmap(reinterpret_cast<void*>(aligned + bytes), after);
  return reinterpret_cast<unsigned char*>(aligned);
}

void UnmapPages(void* pages, size_t bytes) {
  munmap(pages, bytes);
}

void AskForHugePages(void* pages, size_t bytes) {
  madvise(pages, bytes, MADV_HUGEPAGE);
}

}  // namespace Console
