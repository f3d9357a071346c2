// The BIOS keyboard: a queue of bytes, each a character code, or 0 followed
// by the PC scan code of an extended key. Keys come from standard input.
#pragma once

#include <cstdint>
#include <string_view>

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

// Test seam: from now on the keyboard takes its bytes from `biosBytes`
// instead of standard input, as the BIOS queue holds them (a character code,
// or 0 followed by a scan code). When they are used up, the input has ended.
// ResetKeyboard goes back to standard input.
void ScriptKeyboard(std::string_view biosBytes);

}  // namespace Console
