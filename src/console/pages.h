// Memory straight from the host, in whole pages, for the engine's large
// tables: a mapping of their own, aligned as asked, given back to the host
// when freed.
#pragma once

#include <cstddef>

namespace Console {

// `bytes` of fresh memory aligned to `alignment` (a power of two, a multiple
// of the page size), mapped on their own; null when there is no room.
unsigned char* MapPages(size_t bytes, size_t alignment);

// Gives back the `bytes` at `pages` (from MapPages) to the host.
void UnmapPages(void* pages, size_t bytes);

// Asks the host to back the `bytes` at `pages` (from MapPages) with huge
// pages. Only a hint: where huge pages are not to be had, the memory works
// as well in small ones, so a refusal is no failure.
void AskForHugePages(void* pages, size_t bytes);

}  // namespace Console
