// Test support: a terminal emulated by libvterm. Bytes fed to it are
// interpreted as a terminal would; the screen's cells (characters as
// Unicode, colours, renditions), the cursor (position, shape, visibility),
// bells and the lines scrolled off the top can then be read back, and the
// answers it gives to queries taken.
// Rows and columns count from 1.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace QrfTest {

class VtScreen {
 public:
  VtScreen(int rows, int columns);
  ~VtScreen();
  VtScreen(const VtScreen&) = delete;
  VtScreen& operator=(const VtScreen&) = delete;

  // Interprets `bytes` as terminal output.
  void Feed(std::string_view bytes);

  int Rows() const { return rows_; }
  int Columns() const { return columns_; }

  // The character of a cell; an empty cell is a blank.
  char32_t Char(int row, int column) const;
  // `count` cells from (row, column) on, as UTF-8.
  std::string Text(int row, int column, int count) const;
  // A whole row as UTF-8, trailing blanks removed.
  std::string RowText(int row) const;

  // Palette index of a cell's colours (0-15 for the ANSI colours and their
  // bright forms), or -1 for the terminal's default colour.
  int Foreground(int row, int column) const;
  int Background(int row, int column) const;
  bool Blink(int row, int column) const;
  bool Bold(int row, int column) const;
  bool Underline(int row, int column) const;
  bool Reverse(int row, int column) const;

  // The pen: the colours and blink that the next character would get.
  int PenForeground() const;
  int PenBackground() const;
  bool PenBlink() const;

  int CursorRow() const;
  int CursorColumn() const;
  bool CursorVisible() const { return cursorVisible_; }
  bool CursorBlink() const { return cursorBlink_; }
  enum CursorForm { BlockCursor = 1, UnderlineCursor = 2, BarCursor = 3 };
  int CursorShape() const { return cursorShape_; }

  int Bells() const { return bells_; }
  bool AltScreenUsed() const { return altScreenUsed_; }
  // The lines that scrolled off the top, oldest first.
  const std::vector<std::string>& Scrollback() const { return scrollback_; }

  // Whether the terminal wraps past its last column. Probes by writing a
  // line one longer than the width over rows 1 and 2: use it last.
  bool ProbeAutowrap();

  // Which of the terminal's answers to queries (libvterm answers the
  // request for its cursor style, DECRQSS, and for its device attributes)
  // are given: all, all but the cursor style's (a terminal that does not
  // know DECRQSS), or none.
  enum Answers { AllAnswers, NoCursorStyleAnswer, NoAnswers };
  void SetAnswers(Answers answers) { answers_ = answers; }
  // The answers given since the last call, to be sent to the program.
  std::string TakeAnswers();

 private:
  friend struct VtCallbacks;
  int rows_, columns_;
  VTerm* vt_;
  VTermScreen* screen_;
  bool cursorVisible_ = true, cursorBlink_ = true, altScreenUsed_ = false;
  int cursorShape_ = BlockCursor;
  int bells_ = 0;
  std::vector<std::string> scrollback_;
  Answers answers_ = AllAnswers;
  std::string answered_;
};

// UTF-8 of one character.
std::string Utf8(char32_t c);

}  // namespace QrfTest
