// The BIOS keyboard: a queue of bytes, each a character code, or 0 followed
// by the PC scan code of an extended key. Keys come from standard input, a
// terminal or a pipe, whose bytes are decoded into the queue: escape
// sequences become extended keys, UTF-8 the code page's characters, the
// terminal's erase byte Backspace (8), a lone ESC the Escape key (27).
#pragma once

#include <cstdint>
#include <string_view>

namespace Console {

// True when the queue holds a byte. May wait up to 10 ms for input before it
// answers no, so a polling loop costs next to no processor time. When the
// input has ended and the queue is empty, the run ends as with Ctrl-Break.
bool KeyWaiting();

// Takes the next byte of the queue, waiting for one without using the
// processor; ends the run as KeyWaiting does when the input has ended.
uint8_t TakeKey();

// Drops every byte that waits.
void DiscardKeys();

// Marks the bytes waiting now: those in the queue and what the input holds
// (read without waiting). The key reader marks the keys queued behind a
// refused key when it sounds the tone, and sounds none for them.
void MarkWaitingKeys();
// True when the byte TakeKey took last had been marked.
bool TakenKeyWasMarked();

// Asks the terminal the screen is drawn on for its cursor style and its
// device attributes (every terminal answers the second), once per run, at
// the first key wait, and reads the input until it answered or a short while
// (200 ms) passed. Later answers are taken out of the input as they arrive;
// keys typed meanwhile stay in the queue; the reported style (DECSCUSR 0 to
// 6, or none) goes into the terminal's restore sequence
// (PrepareTerminalRestore).
void AskCursorStyle();

// Before the terminal is given back: when the answers are still owed, reads
// the input until they came or about a second passed, so that a late answer
// never reaches the shell.
void SettleTerminalAnswers();

// While a key is awaited (`waiting`), Ctrl-C is a key (code 3), not a
// signal, and Ctrl-Z is the key 26. The key-wait hook runs first.
void SetKeyWait(bool waiting);

// The console's part in each key wait, called with SetKeyWait's `waiting`
// before it takes effect (at the first, the console takes the terminal,
// opens the dialogue terminal, asks the terminal); null for none.
void SetKeyWaitHook(void (*hook)(bool waiting));

// Test seam: empties the queue and forgets that the input ended.
void ResetKeyboard();

// Test seam: from now on the keyboard takes its bytes from `biosBytes`
// instead of standard input, as the BIOS queue holds them (a character code,
// or 0 followed by a scan code). When they are used up, the input has ended.
// ResetKeyboard goes back to standard input.
void ScriptKeyboard(std::string_view biosBytes);

}  // namespace Console
