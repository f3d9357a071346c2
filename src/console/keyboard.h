// The BIOS keyboard: a queue of bytes, each a character code, or 0 followed
// by the PC scan code of an extended key. Keys come from standard input.
#pragma once

#include <cstdint>

namespace Console {

// True when the queue holds a byte. May wait up to 10 ms for input before it
// answers no, so a polling loop costs next to no processor time. When the
// input has ended and the queue is empty, the run ends as with Ctrl-Break.
bool KeyWaiting();

// Takes the next byte of the queue, waiting for one.
uint8_t TakeKey();

// Drops every byte that waits.
void DiscardKeys();

// Test seam: empties the queue and forgets that the input ended.
void ResetKeyboard();

}  // namespace Console
