// Programs under a pseudo-terminal: the screen demo drawn inline wherever
// the shell left the cursor, in terminals of several sizes; the plain stream
// when standard output is not a terminal; the tool itself on a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pty_run.h"
#include "vt_screen.h"

namespace {

using QrfTest::PtyProgram;
using QrfTest::VtScreen;

// What the demo draws, by emulated row before its last line end; the
// expected characters as Unicode, independently of the code-page table.
struct DrawnText {
  int row, column;
  std::string text;
  int foreground, background;  // palette index, -1 the default
  bool blink = false;
};

const std::vector<DrawnText>& DemoDrawing() {
  static const std::vector<DrawnText> drawing = {
      {14, 12, "╔══════════════════╗", 15, 4},
      {15, 12, "║", 15, 4},
      {15, 14, "Blåbær ø ÆØÅ", 11, 4},
      {15, 26, "     ║", 15, 4},
      {16, 12, "║ ", 15, 4},
      {16, 30, " ║", 15, 4},
      {16, 14, "················", 7, 4},
      {17, 14, "paint", 11, 1},
      {17, 19, "            ║", 15, 4},
      {18, 12, "╚══════════════════╝", 15, 4},
      {20, 40, "green", 10, 0},
      {21, 79, "wr", -1, -1},
      {22, 1, "ap", -1, -1},
      {23, 40, "blink", 9, 0, true},
      {24, 60, "☺☻♥", 15, 0},
  };
  return drawing;
}

// The number of characters in UTF-8 text.
int Length(const std::string& utf8) {
  int n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

struct DemoCase {
  int rows, columns;
  enum Start { FirstRow, MiddleRow, LastRow } start;
  int StartRow() const { return start == FirstRow ? 1 : start == MiddleRow ? rows / 2 : rows; }
};

std::string Name(const DemoCase& c) {
  const char* start[] = {"First", "Middle", "Last"};
  return std::to_string(c.rows) + "x" + std::to_string(c.columns) + "From" + start[c.start] + "Row";
}

class DemoTest : public ::testing::TestWithParam<DemoCase> {};

TEST_P(DemoTest, DrawsInPlaceRelativeToTheCursor) {
  const DemoCase& c = GetParam();
  VtScreen fresh(c.rows, c.columns);
  VtScreen vt(c.rows, c.columns);
  const int startRow = c.StartRow();
  for (int row = 1; row < startRow; ++row) vt.Feed("shell line " + std::to_string(row) + "\r\n");

  PtyProgram demo(vt, {SCREEN_DEMO});
  ASSERT_TRUE(demo.WaitForText("style 2")) << demo.Output();
  EXPECT_TRUE(vt.CursorVisible());
  EXPECT_EQ(vt.CursorShape(), VtScreen::BlockCursor);  // insert-mode style: the tall cursor
  EXPECT_EQ(vt.CursorColumn(), 9);
  EXPECT_EQ(vt.RowText(vt.CursorRow()), "style 2");
  demo.Type("x");
  ASSERT_TRUE(demo.WaitForText("style 3")) << demo.Output();
  EXPECT_EQ(vt.CursorShape(), VtScreen::UnderlineCursor);  // the normal cursor
  EXPECT_EQ(vt.CursorColumn(), 17);
  demo.Type("x");
  ASSERT_EQ(demo.WaitForExit(), 0) << demo.Output();

  // The demo ends with a line end: everything it drew moved up one row, and
  // the emulated cursor is on column 1 of row 25, on the terminal's cursor.
  ASSERT_EQ(vt.CursorColumn(), 1);
  const int cursorRow = vt.CursorRow();
  auto terminalRow = [&](int drawnRow) { return cursorRow - (25 - (drawnRow - 1)); };
  for (const DrawnText& d : DemoDrawing()) {
    const int row = terminalRow(d.row);
    ASSERT_GE(row, 1);
    EXPECT_EQ(vt.Text(row, d.column, Length(d.text)), d.text) << "row " << d.row;
    for (int i = 0; i < Length(d.text); ++i) {
      EXPECT_EQ(vt.Foreground(row, d.column + i), d.foreground) << d.text << " at " << i;
      EXPECT_EQ(vt.Background(row, d.column + i), d.background) << d.text << " at " << i;
      EXPECT_EQ(vt.Blink(row, d.column + i), d.blink) << d.text << " at " << i;
    }
  }
  EXPECT_EQ(vt.RowText(terminalRow(14) - 1), "line 1");
  EXPECT_EQ(vt.RowText(terminalRow(19)), "line 7");
  EXPECT_EQ(vt.RowText(terminalRow(25)), "style 2 style 3");
  if (c.columns > 80) {
    EXPECT_EQ(vt.Text(terminalRow(21), 81, c.columns - 80), std::string(c.columns - 80, ' '));
  }

  // What the shell had written stays, moved up as the terminal scrolled,
  // or in the scrollback: the screen was drawn inline.
  EXPECT_FALSE(vt.AltScreenUsed());
  const int scrolled = startRow + 13 - std::min(startRow + 13, c.rows);
  EXPECT_EQ(cursorRow, std::min(startRow + 13, c.rows));
  for (int line = 1; line < startRow; ++line) {
    const std::string text = "shell line " + std::to_string(line);
    if (line > scrolled) {
      EXPECT_EQ(vt.RowText(line - scrolled), text);
    } else {
      EXPECT_EQ(vt.Scrollback().at(static_cast<size_t>(line - 1)), text);
    }
  }

  // Everything given back as the terminal had it.
  EXPECT_TRUE(vt.CursorVisible());
  EXPECT_EQ(vt.CursorShape(), fresh.CursorShape());
  EXPECT_EQ(vt.CursorBlink(), fresh.CursorBlink());
  EXPECT_EQ(vt.PenForeground(), -1);
  EXPECT_EQ(vt.PenBackground(), -1);
  EXPECT_FALSE(vt.PenBlink());
  EXPECT_TRUE(vt.ProbeAutowrap());
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, DemoTest,
    ::testing::Values(DemoCase{24, 80, DemoCase::FirstRow}, DemoCase{24, 80, DemoCase::MiddleRow},
                      DemoCase{24, 80, DemoCase::LastRow}, DemoCase{25, 80, DemoCase::FirstRow},
                      DemoCase{25, 80, DemoCase::MiddleRow}, DemoCase{25, 80, DemoCase::LastRow},
                      DemoCase{40, 80, DemoCase::FirstRow}, DemoCase{40, 80, DemoCase::MiddleRow},
                      DemoCase{40, 80, DemoCase::LastRow}, DemoCase{30, 100, DemoCase::FirstRow},
                      DemoCase{30, 100, DemoCase::MiddleRow}, DemoCase{30, 100, DemoCase::LastRow}),
    [](const auto& info) { return Name(info.param); });

// Runs `path` with standard input empty and standard output a pipe; what it
// wrote.
std::string RunPiped(const char* path, int& status) {
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    const int none = open("/dev/null", O_RDONLY);
    dup2(none, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl(path, path, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string output;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0)
    output.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int raw = 0;
  waitpid(pid, &raw, 0);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return output;
}

TEST(PlainStream, NothingButTheTextWhenOutputIsNotATerminal) {
  int status = 0;
  const std::string output = RunPiped(SCREEN_DEMO, status);
  EXPECT_NE(status, -1);
  EXPECT_EQ(output.rfind("line 1\r\nline 2\r\n", 0), 0u) << output;
  EXPECT_NE(output.find("line 12\r\nstyle 2 "), std::string::npos) << output;
  EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
  EXPECT_EQ(output.find("Bl"), std::string::npos);  // direct writes are not shown
}

TEST(QrfOnATerminal, UsageScreenInlineAndTerminalGivenBack) {
  VtScreen fresh(24, 80);
  VtScreen vt(24, 80);
  vt.Feed("$ qrf\r\n");
  PtyProgram qrf(vt, {QRF_BINARY});
  EXPECT_EQ(qrf.WaitForExit(), 255);
  bool found = false;
  for (int row = 1; row <= vt.Rows(); ++row)
    found = found || vt.RowText(row).find("Missing Parameters.") != std::string::npos;
  EXPECT_TRUE(found) << qrf.Output();
  // The usage screen is longer than the terminal: the command line went
  // into the scrollback, not away.
  ASSERT_FALSE(vt.Scrollback().empty());
  EXPECT_EQ(vt.Scrollback().front(), "$ qrf");
  EXPECT_EQ(vt.RowText(vt.CursorRow() - 1), "QRF Aborted.");
  EXPECT_TRUE(vt.CursorVisible());
  EXPECT_EQ(vt.CursorShape(), fresh.CursorShape());
  EXPECT_EQ(vt.PenForeground(), -1);
  EXPECT_TRUE(vt.ProbeAutowrap());
}

}  // namespace
