// The console: teletype output at the cursor of the emulated 80 x 25 screen,
// the cursor and the current attribute. Every message of the tool goes
// through here; where it ends up (terminal or plain stream) is the display's
// business (display.h).
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console/display.h"

namespace Console {

// Writes `text` at the cursor, right-aligned in `width` (width minus length
// blanks first; none when the width is 0 or too small). 13 returns to column
// 1, 10 goes down a row and scrolls at the bottom, 7 sounds the bell, 8 steps
// back; past column 80 the text goes on at column 1 of the next row.
void ConWrite(std::string_view text, unsigned width = 0);
void ConWrite(char c, unsigned width = 0);
void ConWriteNumber(long long value, unsigned width);
template <std::integral T>
requires(!std::same_as<T, char> && !std::same_as<T, bool>) void ConWrite(T value,
                                                                         unsigned width = 0) {
  ConWriteNumber(static_cast<long long>(value), width);
}

// Writes `before`, then `name` (a file's name, as the user or the file
// system gave it), then `after`, as one write. Every byte of the name is a
// character of the code page shown as its glyph: none acts as a control
// (13, 10, 7 and 8 included), so a name cannot move the cursor, sound the
// bell or send a control sequence to the terminal.
void ConWriteNamed(std::string_view before, std::string_view name, std::string_view after = {});

// Ends the console line: 13, then 10.
void ConEndLine();

// For the plain stream only: `name` (its bytes all characters, as in
// ConWriteNamed) and a line end. What the line editor showed in its field
// (direct writes, which a plain stream does not show) reaches a log as a
// whole line; on a terminal nothing is written and the cursor stays.
void ConPlainLineEnd(std::string_view name);

// The cells from the cursor to the end of its row become blanks in the
// current attribute; the cursor stays.
void ConClearToEol();

// Sounds the bell of the display (a tone of the speaker).
void SoundBell();
// False when the display's bell is silent (the plain stream).
bool BellHeard();

// The current attribute: the one under the cursor at start-up, bit 7 clear.
uint8_t ConTextAttr();

uint8_t CursorColumn();
uint8_t CursorRow();
// Places the cursor; a position off the screen is ignored.
void PlaceCursor(uint8_t column, uint8_t row);

// Shows direct writes into screen memory and the cursor's place and shape.
void SyncScreen();

// Starts the console on the process's standard output: the terminal display
// when it is a terminal, the plain stream otherwise. The cursor starts at
// column 1 of row 25, the attribute is 07h.
void StartConsole();

// Test seam: starts the console on a display of the caller's; with
// `terminal`, the console counts as drawn on a terminal (ConsoleIsTerminal,
// and quick successive writes held back as on one). A key wait
// (SetKeyWait) tells the display keys are awaited, and nothing else.
void StartConsoleOn(std::unique_ptr<Display> display, bool terminal = false);

// True when the console draws on a terminal.
bool ConsoleIsTerminal();

// Writes text that the next write will overwrite in place (a progress line
// that ends with a carriage return). On a terminal such a write that follows
// the last one shown within HeldWriteMs goes only into screen memory, and the display shows the
// screen as it then stands at its next update: the next write of any other kind, a clearing, a
// tone, a sync (the key reader syncs before it waits), a stop and the end of the process. So the
// terminal gets at most about 30 updates a second however fast the text changes, and what it shows
// at every pause is exact. Elsewhere, ConWrite. A text that leaves its row (a line feed, a bell, a
// backspace, past column 80) is written at once.
void ConWriteTransient(std::string_view text);
constexpr uint64_t HeldWriteMs = 33;

// Test seam: the monotonic clock, in milliseconds, that held writes are
// timed by; null restores the host's.
void SetConsoleClock(uint64_t (*nowMs)());

// Test seam: the console and the PC below it as a program finds them: the
// console stopped (the terminal given back), the keyboard back on standard
// input with nothing waiting, the process's hooks and the PC reset
// (Pc::ResetPc). Every test that starts a console starts from here.
void ResetConsole();

// Sends what the display holds back and gives the terminal back. Safe to call
// more than once; the console can be started again afterwards.
void StopConsole();

// Stop and continue (job control): the terminal is given back and taken again.
void SuspendConsole();
void ResumeConsole();

}  // namespace Console
