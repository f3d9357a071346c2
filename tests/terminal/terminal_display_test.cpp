// The terminal display in the test process: the console started on a
// terminal display whose output goes straight into libvterm, so every byte
// it sends can be inspected and its effect on a terminal read back.
#include "console/terminal_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "console/con.h"
#include "console/keyboard.h"
#include "console/sound.h"
#include "console/terminal.h"
#include "pc/memory.h"
#include "pc/service.h"
#include "pc/timer.h"
#include "pc/video.h"
#include "screen/crt.h"
#include "support/platform.h"
#include "vt_screen.h"

namespace {

using QrfTest::VtScreen;

class TerminalDisplayTest : public QrfTest::PlatformTest {
 protected:
  static inline VtScreen* terminal = nullptr;
  static inline std::string written;

  static void Write(std::string_view bytes) {
    written += bytes;
    terminal->Feed(bytes);
  }

  // A terminal of `rows` x `columns` whose shell left its cursor at column 1
  // of `startRow`, each row above it holding "shell <n>", in the cursor
  // style `cursorStyle` (DECSCUSR), which the start-up learnt from it.
  void Start(int rows, int columns, int startRow, bool linuxConsole = false,
             const char* term = "xterm-256color", int cursorStyle = 1) {
    Console::ResetConsole();
    // The console chooses the adapter by the terminal's name.
    Pc::SetAdapterMode(Console::TerminalShowsColours(term) ? Pc::ColourTextMode
                                                           : Pc::MonochromeTextMode);
    vt_ = std::make_unique<VtScreen>(rows, columns);
    terminal = vt_.get();
    vt_->Feed("\x1b[" + std::to_string(cursorStyle) + " q");
    Console::PrepareTerminalRestore(cursorStyle);
    for (int row = 1; row < startRow; ++row) vt_->Feed("shell " + std::to_string(row) + "\r\n");
    Console::StartConsoleOn(Console::NewTerminalDisplay(
        {.write = Write, .rows = rows, .columns = columns, .linuxConsole = linuxConsole}));
    QWcrt::StartUp();
    written.clear();
  }

  // A key wait begins and ends, as the key reader's does.
  static void AwaitAKey() {
    Console::SetKeyWait(true);
    Console::SetKeyWait(false);
  }

  void TearDown() override {
    PlatformTest::TearDown();
    terminal = nullptr;
  }

  // The bytes that `action` makes the console send.
  template <typename Action>
  static std::string Sent(Action action) {
    written.clear();
    action();
    return written;
  }

  // The terminal row that shows emulated row `row`, the emulated cursor
  // being on the terminal's cursor row.
  int TerminalRow(int row) const { return vt_->CursorRow() - (Console::CursorRow() - row); }

  std::unique_ptr<VtScreen> vt_;
};

// The printable text of terminal output: escape sequences and controls left out.
std::string PrintedText(const std::string& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E)) ++i;
    } else if (c >= 0x20) {
      text += static_cast<char>(c);
    }
  }
  return text;
}

// Every control sequence of terminal output, as "<parameters><intermediates><final>".
std::vector<std::string> ControlSequences(const std::string& bytes) {
  std::vector<std::string> sequences;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != 0x1b) continue;
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      sequences.push_back("ESC " + bytes.substr(i + 1, 1));  // not a CSI at all
      continue;
    }
    size_t end = i + 2;
    while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
    sequences.push_back(bytes.substr(i + 2, end - i - 1));
    i = end;
  }
  return sequences;
}

TEST_F(TerminalDisplayTest, TeletypeWritesGoOutAtOnce) {
  Start(24, 80, 24);
  Console::ConWrite("hello");
  EXPECT_EQ(vt_->RowText(24), "hello");
  EXPECT_EQ(vt_->CursorColumn(), 6);
  Console::ConEndLine();
  Console::ConWrite("next");
  EXPECT_EQ(vt_->RowText(23), "hello");
  EXPECT_EQ(vt_->RowText(24), "next");
  EXPECT_EQ(vt_->RowText(22), "shell 23");
}

TEST_F(TerminalDisplayTest, DirectWritesShowAtTheNextSync) {
  Start(24, 80, 24);
  QWcrt::PutText(10, 25, 0x07, "direct");
  EXPECT_EQ(vt_->RowText(24), "");
  Console::SyncScreen();
  EXPECT_EQ(vt_->RowText(24), "         direct");
  // The cursor goes back to the emulated cursor.
  EXPECT_EQ(vt_->CursorColumn(), 1);
  QWcrt::PutText(1, 25, 0x07, "!");
  Console::ConWrite("");  // a teletype write syncs first
  EXPECT_EQ(vt_->RowText(24), "!        direct");
}

TEST_F(TerminalDisplayTest, SyncSendsOnlyChangedCells) {
  Start(24, 80, 24);
  for (int i = 0; i < 10; ++i) Console::ConEndLine();
  QWcrt::FillRect(1, 16, 80, 25, 0x1F, '#');
  Console::SyncScreen();
  EXPECT_EQ(Sent([] { Console::SyncScreen(); }), "");
  QWcrt::PutText(40, 20, 0x1F, "@");
  QWcrt::PutText(41, 20, 0x1F, "#");  // as it was
  QWcrt::PaintRect(5, 22, 6, 22, 0x4F);
  EXPECT_EQ(PrintedText(Sent([] { Console::SyncScreen(); })), "@##");
  EXPECT_EQ(vt_->Text(TerminalRow(20), 39, 3), "#@#");
  EXPECT_EQ(vt_->Background(TerminalRow(22), 5), 1);
  EXPECT_EQ(vt_->Background(TerminalRow(22), 7), 4);
}

TEST_F(TerminalDisplayTest, MovesOnlyRelativeToTheCursor) {
  Start(24, 80, 12);
  for (int i = 0; i < 20; ++i) {
    Console::ConWrite("line ");
    Console::ConWrite(i);
    Console::ConEndLine();
  }
  QWcrt::PutText(5, 10, 0x1F, "up");
  QWcrt::PutText(70, 24, 0x2E, "down");
  Console::PlaceCursor(30, 12);
  QWcrt::SetCursorStyle(2);
  Console::SyncScreen();
  Console::ConWrite("x");
  Console::ConClearToEol();
  Console::StopConsole();
  // Cursor up and down, column absolute, erase in line, renditions, cursor
  // shape, and the private modes for the cursor and autowrap: nothing else.
  for (const std::string& sequence : ControlSequences(written)) {
    const char final = sequence.back();
    const std::string body = sequence.substr(0, sequence.size() - 1);
    if (final == 'h' || final == 'l') {
      EXPECT_TRUE(body == "?25" || body == "?7") << sequence;
    } else if (final == 'q') {
      EXPECT_EQ(body.back(), ' ') << sequence;
    } else {
      EXPECT_NE(std::string("ABGKm").find(final), std::string::npos) << sequence;
    }
  }
  EXPECT_EQ(written.find("\x1b[?1049"), std::string::npos);  // no alternate screen
}

TEST_F(TerminalDisplayTest, AttributesBecomeColours) {
  struct Case {
    uint8_t attr;
    int foreground, background;  // palette index, -1 the default
    bool blink;
  };
  const Case cases[] = {
      {0x07, -1, -1, false},  // the console's attribute: the terminal's defaults
      {0x87, -1, -1, true},  {0x1F, 15, 4, false},  // blue (PC 1) is ANSI 4
      {0x4E, 11, 1, false},                         // red (PC 4) is ANSI 1; yellow is bright brown
      {0x0A, 10, 0, false},                         // bright green on an explicit black
      {0x30, 0, 6, false},                          // black on cyan (PC 3, ANSI 6)
      {0x65, 5, 3, false},                          // magenta on brown
      {0x8C, 9, 0, true},                           // blinking bright red
      {0x70, 0, 7, false},   {0x08, 8, 0, false},   // dark grey
      {0x09, 12, 0, false},                         // bright blue
  };
  Start(24, 80, 24);
  int column = 1;
  for (const Case& c : cases) {
    QWcrt::PutText(static_cast<uint8_t>(column), 25, c.attr, "X");
    column += 2;
  }
  Console::SyncScreen();
  column = 1;
  for (const Case& c : cases) {
    EXPECT_EQ(vt_->Foreground(24, column), c.foreground) << std::hex << int(c.attr);
    EXPECT_EQ(vt_->Background(24, column), c.background) << std::hex << int(c.attr);
    EXPECT_EQ(vt_->Blink(24, column), c.blink) << std::hex << int(c.attr);
    column += 2;
  }
}

TEST_F(TerminalDisplayTest, MonochromeAttributesBecomeRenditions) {
  Start(24, 80, 24, false, "vt100");
  ASSERT_EQ(QWcrt::VideoMode, 7);
  QWcrt::PutText(1, 25, 0x70, "R");
  QWcrt::PutText(3, 25, 0x0F, "B");
  QWcrt::PutText(5, 25, 0x01, "U");
  QWcrt::PutText(7, 25, 0x07, "N");
  Console::SyncScreen();
  EXPECT_TRUE(vt_->Reverse(24, 1));
  EXPECT_TRUE(vt_->Bold(24, 3));
  EXPECT_TRUE(vt_->Underline(24, 5));
  EXPECT_FALSE(vt_->Reverse(24, 7) || vt_->Bold(24, 7) || vt_->Underline(24, 7));
  for (int column : {1, 3, 5, 7}) EXPECT_EQ(vt_->Foreground(24, column), -1);
}

TEST_F(TerminalDisplayTest, CodePageCharactersAppearAsUnicode) {
  struct Case {
    char pc;
    char32_t unicode;
  };
  const Case cases[] = {
      {'\xFA', U'\u00B7'}, {'\xC9', U'\u2554'}, {'\xCD', U'\u2550'}, {'\xBA', U'\u2551'},
      {'\xBC', U'\u255D'}, {'\xB3', U'\u2502'}, {'\xC4', U'\u2500'}, {'\x91', U'\u00E6'},
      {'\x9B', U'\u00F8'}, {'\x86', U'\u00E5'}, {'\x92', U'\u00C6'}, {'\x9D', U'\u00D8'},
      {'\x8F', U'\u00C5'}, {'\x01', U'\u263A'}, {'\x03', U'\u2665'}, {'\x0D', U'\u266A'},
      {'\x1B', U'\u2190'}, {'\x7F', U'\u2302'}, {'\xDB', U'\u2588'}, {'A', U'A'},
  };
  Start(24, 80, 24);
  std::string text;
  for (const Case& c : cases) text += c.pc;
  QWcrt::PutText(1, 25, 0x07, text);
  Console::SyncScreen();
  int column = 1;
  for (const Case& c : cases) {
    EXPECT_EQ(vt_->Char(24, column), c.unicode) << "code " << std::hex << int(uint8_t(c.pc));
    ++column;
  }
  // No raw control byte of a cell reaches the terminal.
  for (char c : written)
    EXPECT_TRUE(c == 0x1b || c == '\r' || static_cast<unsigned char>(c) >= 0x20);
}

TEST_F(TerminalDisplayTest, CursorShapesBecomeTerminalCursors) {
  struct Case {
    uint16_t shape;
    bool visible;
    int form;
  };
  const Case cases[] = {
      {0x0607, true, VtScreen::UnderlineCursor},  // colour style 3
      {0x0508, true, VtScreen::BlockCursor},      // colour style 2
      {0x0B0C, true, VtScreen::UnderlineCursor},  // monochrome style 3
      {0x070C, true, VtScreen::BlockCursor},      // monochrome style 2
      {0x0007, true, VtScreen::BlockCursor},
      {0x0701, true, VtScreen::BlockCursor},   // start below end: wrapped round the cell
      {0x2607, false, VtScreen::BlockCursor},  // hidden; the form last shown stays
      {0x0607, true, VtScreen::UnderlineCursor},
  };
  Start(24, 80, 24);
  AwaitAKey();
  for (const Case& c : cases) {
    QWcrt::SetCursorShape(c.shape);
    Console::SyncScreen();
    EXPECT_EQ(vt_->CursorVisible(), c.visible) << std::hex << c.shape;
    if (c.visible) {
      EXPECT_EQ(vt_->CursorShape(), c.form) << std::hex << c.shape;
    }
  }
}

TEST_F(TerminalDisplayTest, LinuxConsoleGetsItsOwnCursorSequence) {
  Start(24, 80, 24, true, "linux");
  AwaitAKey();
  EXPECT_NE(Sent([] {
              QWcrt::SetCursorShape(0x0607);
              Console::SyncScreen();
            }).find("\x1b[?2c"),
            std::string::npos);
  EXPECT_NE(Sent([] {
              QWcrt::SetCursorShape(0x0508);
              Console::SyncScreen();
            }).find("\x1b[?4c"),
            std::string::npos);
  const std::string end = Sent([] { Console::StopConsole(); });
  EXPECT_NE(end.find("\x1b[?0c"), std::string::npos);
  EXPECT_EQ(end.find(" q"), std::string::npos);
}

TEST_F(TerminalDisplayTest, TheNormalCursorIsTheTerminalsOwnUntilAKeyIsAwaited) {
  // A terminal that cannot report a blinking style keeps it: a run that
  // awaits no key and sets no other shape sends no cursor style at all.
  for (const bool linuxConsole : {false, true}) {
    Start(24, 80, 24, linuxConsole, linuxConsole ? "linux" : "xterm-256color");
    const std::string run = Sent([] {
      Console::ConWrite("listed");
      Console::ConEndLine();
      Console::StopConsole();
    });
    EXPECT_EQ(run.find(" q"), std::string::npos) << testing::PrintToString(run);
    EXPECT_EQ(run.find("\x1b[?0c"), std::string::npos) << testing::PrintToString(run);
    EXPECT_EQ(run.find("\x1b[?2c"), std::string::npos) << testing::PrintToString(run);
  }
  // Once a key is awaited the normal cursor is shown, and given back.
  Start(24, 80, 24, false, "xterm-256color", 2);
  const std::string atKey = Sent([] {
    AwaitAKey();
    Console::SyncScreen();
  });
  EXPECT_NE(atKey.find("\x1b[3 q"), std::string::npos) << testing::PrintToString(atKey);
  EXPECT_NE(Sent([] { Console::StopConsole(); }).find("\x1b[2 q"), std::string::npos);
}

TEST_F(TerminalDisplayTest, CursorIsHiddenWhileASyncDraws) {
  Start(24, 80, 24);
  QWcrt::PutText(10, 25, 0x1F, "drawn");
  const std::string sync = Sent([] { Console::SyncScreen(); });
  const size_t hide = sync.find("\x1b[?25l");
  const size_t show = sync.rfind("\x1b[?25h");
  ASSERT_NE(hide, std::string::npos);
  ASSERT_NE(show, std::string::npos);
  EXPECT_LT(hide, sync.find("drawn"));
  EXPECT_GT(show, sync.find("drawn"));
  EXPECT_TRUE(vt_->CursorVisible());
}

TEST_F(TerminalDisplayTest, StopGivesTheTerminalBack) {
  // Each cursor style the terminal may have had: 1 blinking and 2 steady
  // block, 3 and 4 underline, 5 and 6 bar.
  for (int style = 1; style <= 6; ++style) {
    VtScreen before(24, 80);
    before.Feed("\x1b[" + std::to_string(style) + " q");
    Start(24, 80, 24, false, "xterm-256color", style);
    EXPECT_EQ(Sent([] { Console::ConWrite(""); }).rfind("\x1b[?7l", 0), 0u);  // autowrap off first
    QWcrt::PutText(1, 25, 0x9E, "colours");
    QWcrt::SetCursorStyle(2);
    Console::SyncScreen();
    QWcrt::SetCursorShape(0x2607);
    Console::SyncScreen();
    ASSERT_FALSE(vt_->CursorVisible());
    Console::StopConsole();
    EXPECT_TRUE(vt_->CursorVisible());
    EXPECT_EQ(vt_->CursorShape(), before.CursorShape()) << style;
    EXPECT_EQ(vt_->CursorBlink(), before.CursorBlink()) << style;
    EXPECT_EQ(vt_->PenForeground(), -1);
    EXPECT_EQ(vt_->PenBackground(), -1);
    EXPECT_FALSE(vt_->PenBlink());
    EXPECT_TRUE(vt_->ProbeAutowrap());
  }
}

TEST_F(TerminalDisplayTest, RowsTheTeletypeNeverReachedAreLeftToTheShell) {
  Start(24, 80, 12);
  QWcrt::PutText(1, 20, 0x07, "too early");  // five rows up: "shell 7" lies there
  Console::SyncScreen();
  EXPECT_EQ(vt_->RowText(7), "shell 7");
  Console::PlaceCursor(1, 20);  // a cursor placed there waits on the nearest row shown
  Console::SyncScreen();
  EXPECT_EQ(vt_->CursorRow(), 12);
  Console::PlaceCursor(1, 25);
  for (int i = 0; i < 5; ++i) Console::ConEndLine();
  // Row 20 is now the row the cursor started on, five rows up from row 25.
  QWcrt::PutText(1, 20, 0x07, "in place");
  Console::SyncScreen();
  EXPECT_EQ(vt_->RowText(12), "in place");
  EXPECT_EQ(vt_->RowText(11), "shell 11");
  EXPECT_EQ(vt_->CursorRow(), 17);
}

TEST_F(TerminalDisplayTest, TerminalTopLimitsTheRowsDrawn) {
  Start(10, 80, 10);
  for (int i = 0; i < 30; ++i) Console::ConEndLine();
  for (int row = 1; row <= 25; ++row)
    QWcrt::FillRect(1, static_cast<uint8_t>(row), 80, static_cast<uint8_t>(row), 0x07,
                    static_cast<char>('A' + row - 1));
  Console::SyncScreen();
  // The terminal's ten rows show emulated rows 16 to 25, P to Y.
  for (int row = 1; row <= 10; ++row)
    EXPECT_EQ(vt_->RowText(row), std::string(80, static_cast<char>('P' + row - 1))) << row;
  EXPECT_EQ(vt_->CursorRow(), 10);
  EXPECT_EQ(vt_->Scrollback().size(), 30u);  // the nine shell lines and 21 blank ones
}

TEST_F(TerminalDisplayTest, TeletypeGoesOnPastColumn80AndNarrowTerminalsClip) {
  for (int columns : {60, 80, 100}) {
    Start(24, columns, 24);
    const std::string line = std::string(70, 'a') + "0123456789LM";  // 82 characters
    Console::ConWrite(line);
    const int shown = std::min(80, columns);
    EXPECT_EQ(vt_->RowText(23), line.substr(0, shown)) << columns << " columns";
    EXPECT_EQ(vt_->RowText(24), "LM") << columns << " columns";
    EXPECT_EQ(vt_->CursorColumn(), 3) << columns << " columns";
    QWcrt::PutText(75, 25, 0x07, "far");
    Console::SyncScreen();
    EXPECT_EQ(vt_->RowText(24), columns > 60 ? "LM" + std::string(72, ' ') + "far" : "LM");
    Console::StopConsole();
  }
}

TEST_F(TerminalDisplayTest, ClearToEolBlanksTheRestOfTheRow) {
  Start(24, 80, 24);
  Console::ConWrite("abcdefgh\r");
  Console::ConWrite("xy");
  Console::ConClearToEol();
  EXPECT_EQ(vt_->RowText(24), "xy");
  EXPECT_EQ(vt_->CursorColumn(), 3);
}

TEST_F(TerminalDisplayTest, BellsReachTheTerminal) {
  Start(24, 80, 24);
  Pc::SetWaitHandler([](uint16_t) {});
  Console::ConWrite("\a");
  QWcrt::ErrorClick();
  EXPECT_EQ(vt_->Bells(), 2);
}

TEST_F(TerminalDisplayTest, ResumeDrawsTheScreenAgainBelowTheShell) {
  Start(24, 80, 1);
  Console::ConWrite("one\r\ntwo\r\nthree");
  QWcrt::PutText(10, 24, 0x1F, "box");
  EXPECT_NE(Sent([] { Console::SuspendConsole(); }).find("\x1b[?7h"), std::string::npos);
  // The shell reports the stop and takes the command that continues the run.
  vt_->Feed("\x1b[4;1H[1]+  Stopped\r\n$ fg\r\n");
  EXPECT_NE(Sent([] { Console::ResumeConsole(); }).find("\x1b[?7l"), std::string::npos);
  EXPECT_EQ(vt_->RowText(4), "[1]+  Stopped");
  EXPECT_EQ(vt_->RowText(5), "$ fg");
  EXPECT_EQ(vt_->RowText(6), "one");
  EXPECT_EQ(vt_->RowText(7), "two      box");
  EXPECT_EQ(vt_->RowText(8), "three");
  EXPECT_EQ(vt_->CursorRow(), 8);
  EXPECT_EQ(vt_->CursorColumn(), 6);
  Console::ConWrite("!");
  EXPECT_EQ(vt_->RowText(8), "three!");
}

}  // namespace
