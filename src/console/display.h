// The final writer of console output. The teletype (con.cpp) keeps the
// emulated screen and cursor and tells the display what it did; the display
// shows it to the user. There are two forms, chosen once when the console
// starts: a plain stream of the characters written (a pipe, a file, CI) and
// the terminal display. Nothing above the console sees which one is in use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Console {

// The emulated text screen the console and its displays work on.
constexpr uint8_t ScreenColumns = 80;
constexpr uint8_t ScreenRows = 25;

class Display {
 public:
  virtual ~Display() = default;

  // Characters that the teletype stored at the cursor, in order, before any
  // cursor motion that follows; code page 865, each byte a character: a
  // control byte here (one a name held) is shown as its glyph.
  virtual void Chars(std::string_view pcText) = 0;
  virtual void CarriageReturn() = 0;
  // The cursor went down a row; `scrolled` when the screen scrolled up.
  virtual void LineFeed(bool scrolled) = 0;
  virtual void Backspace() = 0;
  virtual void ClearToEol() = 0;
  virtual void Bell() = 0;
  // False when Bell is silent (the plain stream).
  virtual bool SoundsBell() const { return true; }
  // Where the console's cursor stands now (1-based); told before every sync,
  // flush and resume, since the cursor may have been placed without a
  // teletype event.
  virtual void CursorAt(int column, int row) {
    (void)column;
    (void)row;
  }
  // A key is awaited from now on (`waiting`), or no longer. Once keys have
  // been awaited the cursor's shape is shown even where it is the PC's
  // normal one; while one is, a narrow terminal keeps the cursor in view.
  virtual void KeyWait(bool waiting) { (void)waiting; }
  // For a plain stream only: `pcText` (each byte a character) and a line
  // end, what a terminal shows in place of it through direct writes.
  virtual void PlainLineEnd(std::string_view pcText) { (void)pcText; }
  // Screen memory may have been written directly, or the cursor placed or
  // reshaped: show it now.
  virtual void Sync() = 0;
  // The end of one console operation: send what is held back.
  virtual void Flush() = 0;
  // Gives the terminal back as it was found (colours, cursor, autowrap).
  virtual void Restore() = 0;
  // Takes the terminal again after the process was stopped and continued.
  virtual void Resume() = 0;
};

// The plain stream: CR and LF as written, code-page characters as UTF-8
// (Pc::PcToHost: a name's control bytes as their glyphs), nothing for
// clearing, tones, cursor shapes or direct writes. A carriage return at the
// start of a line that no line feed follows moves nothing and is left out,
// so the stream holds whole lines.
// `out` collects the bytes; Flush hands them to `write`.
std::unique_ptr<Display> NewPlainDisplay(void (*write)(std::string_view bytes));

}  // namespace Console
