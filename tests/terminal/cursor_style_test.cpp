// The terminal's cursor style before a run is its style after it: a run
// that awaits no key sends no cursor style at all; one that does asks the
// terminal for its style at the first key wait and gives exactly that back,
// or, from a terminal that does not say, what its terminfo entry resets to.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "pty_run.h"
#include "session.h"
#include "support/run_qrf.h"
#include "vt_screen.h"

namespace {

using QrfTest::DemoFolder;
using QrfTest::PtyProgram;
using QrfTest::ScratchDir;
using QrfTest::VtScreen;

// DECSCUSR for `style`.
std::string CursorStyle(int style) {
  return "\x1b[" + std::to_string(style) + " q";
}

// A terminal of the default size in cursor style `style`.
struct StyledTerminal {
  explicit StyledTerminal(int style) {
    vt.Feed(CursorStyle(style));
    before.Feed(CursorStyle(style));
  }
  void ExpectStyleGivenBack() const {
    EXPECT_TRUE(vt.CursorVisible());
    EXPECT_EQ(vt.CursorShape(), before.CursorShape());
    EXPECT_EQ(vt.CursorBlink(), before.CursorBlink());
  }
  VtScreen vt{25, 80}, before{25, 80};
};

// True when `output` holds a cursor style (DECSCUSR) or the question for it.
bool TouchesTheCursorStyle(const std::string& output) {
  for (int style = 0; style <= 6; ++style)
    if (output.find(CursorStyle(style)) != std::string::npos) return true;
  return output.find("\x1bP$q q") != std::string::npos;
}

class CursorStyleAfterTheRun : public testing::TestWithParam<int> {};

TEST_P(CursorStyleAfterTheRun, IsTheStyleBeforeIt) {
  {
    // No key awaited: the style is neither asked for nor sent.
    StyledTerminal terminal(GetParam());
    PtyProgram qrf(terminal.vt, {QRF_BINARY});  // the usage screen
    EXPECT_EQ(qrf.WaitForExit(), 255);
    EXPECT_FALSE(TouchesTheCursorStyle(qrf.Output())) << testing::PrintToString(qrf.Output());
    terminal.ExpectStyleGivenBack();
  }
  {
    // At the prompt the run shows its own cursor and gives the style back.
    DemoFolder listing;
    StyledTerminal terminal(GetParam());
    PtyProgram qrf(terminal.vt, {QRF_BINARY, listing / "demo"});
    ASSERT_TRUE(qrf.WaitForKeyWait());
    ASSERT_TRUE(
        qrf.WaitUntil([&] { return terminal.vt.CursorShape() == VtScreen::UnderlineCursor; }));
    qrf.Type("y");
    EXPECT_EQ(qrf.WaitForExit(), 0);
    EXPECT_NE(qrf.Output().find(CursorStyle(3)), std::string::npos);  // the run's own cursor
    terminal.ExpectStyleGivenBack();
  }
}

// 1 blinking and 2 steady block, 3 and 4 underline, 5 and 6 bar.
INSTANTIATE_TEST_SUITE_P(Styles, CursorStyleAfterTheRun, testing::Range(1, 7));

TEST(CursorStyle, AFatalSignalGivesTheStyleBackToo) {
  DemoFolder dir;
  StyledTerminal terminal(2);
  PtyProgram qrf(terminal.vt, {QRF_BINARY, dir / "demo"});
  ASSERT_TRUE(qrf.WaitForKeyWait());
  qrf.EndBySignal(SIGSEGV);
  EXPECT_EQ(qrf.WaitForExit(), 128 + SIGSEGV);
  terminal.ExpectStyleGivenBack();
}

// Terminal types compiled into a folder of their own (TERMINFO), for
// terminals that do not tell their cursor style.
class Terminfo {
 public:
  Terminfo() {
    QrfTest::WriteFile(dir_ / "types.src",
                       "qrf-se|resets the cursor to a steady underline,\n"
                       "\tSe=\\E[4 q, use=xterm-256color,\n"
                       "qrf-plain|no cursor reset,\n"
                       "\tSe@, Ss@, use=xterm-256color,\n"
                       "rxvt-qrf|an rxvt without a cursor reset,\n"
                       "\tSe@, Ss@, use=xterm-256color,\n");
    const std::string command =
        "tic -x -o '" + dir_.Path() + "' '" + (dir_ / "types.src") + "' 2>/dev/null";
    compiled_ = std::system(command.c_str()) == 0;
    setenv("TERMINFO", dir_.Path().c_str(), 1);
  }
  ~Terminfo() { unsetenv("TERMINFO"); }
  bool Compiled() const { return compiled_; }

 private:
  ScratchDir dir_;
  bool compiled_ = false;
};

struct FallbackCase {
  const char* term;
  VtScreen::Answers answers;
  int styleAfter;
};

void PrintTo(const FallbackCase& c, std::ostream* os) {
  *os << c.term << " " << c.answers;
}

class CursorStyleFallback : public testing::TestWithParam<FallbackCase> {};

TEST_P(CursorStyleFallback, ComesFromTerminfoOrTheFamily) {
  Terminfo types;
  ASSERT_TRUE(types.Compiled()) << "tic (ncurses-bin) is needed";
  const FallbackCase& c = GetParam();
  for (const bool insertMode : {false, true}) {
    SCOPED_TRACE(insertMode ? "the editor's insert mode shown" : "the question alone");
    DemoFolder listing;
    VtScreen vt(25, 80), after(25, 80);
    vt.Feed(CursorStyle(5));  // a style the terminal keeps to itself
    vt.SetAnswers(c.answers);
    // Where the run showed no shape of its own, the terminal keeps its style.
    after.Feed(CursorStyle(insertMode ? c.styleAfter : 5));
    PtyProgram qrf(vt, {QRF_BINARY, listing / "demo"}, c.term);
    ASSERT_TRUE(qrf.WaitForKeyWait());
    if (insertMode) {
      qrf.Type("n");
      ASSERT_TRUE(qrf.WaitForText("Output Name:["));
      qrf.Type("\x1b[2~");  // Ins: the block cursor
      ASSERT_TRUE(qrf.WaitUntil([&] { return vt.CursorShape() == VtScreen::BlockCursor; }));
    }
    qrf.Type("\x1b");
    EXPECT_EQ(qrf.WaitForExit(), 253);
    if (!insertMode) {
      for (int style = 0; style <= 6; ++style)
        EXPECT_EQ(qrf.Output().find(CursorStyle(style)), std::string::npos) << style;
    }
    EXPECT_EQ(vt.CursorShape(), after.CursorShape());
    EXPECT_EQ(vt.CursorBlink(), after.CursorBlink());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, CursorStyleFallback,
    testing::Values(FallbackCase{"qrf-se", VtScreen::NoCursorStyleAnswer, 4},
                    FallbackCase{"qrf-se", VtScreen::NoAnswers, 4},
                    // DECSCUSR 0: the terminal's default, libvterm's blinking block.
                    FallbackCase{"qrf-plain", VtScreen::NoCursorStyleAnswer, 0},
                    FallbackCase{"rxvt-qrf", VtScreen::NoCursorStyleAnswer, 2}));

TEST(CursorStyle, TheAnswersAreTakenOutOfTheKeysAndKeysTypedMeanwhileKept) {
  // The test plays the terminal: it answers late, behind a key typed
  // meanwhile, one answer split in two.
  DemoFolder dir;
  VtScreen vt(25, 80), after(25, 80);
  vt.SetAnswers(VtScreen::NoAnswers);
  after.Feed(CursorStyle(6));
  PtyProgram qrf(vt, {QRF_BINARY, dir / "demo"});
  ASSERT_TRUE(qrf.WaitUntil([&] { return qrf.Output().find("\x1b[c") != std::string::npos; }));
  // Asked at the first key wait (the question's), not at the start.
  const size_t asked = qrf.Output().find("\x1bP$q q\x1b\\\x1b[c");
  ASSERT_NE(asked, std::string::npos);
  EXPECT_LT(qrf.Output().find("QRF v.1.0"), asked);
  qrf.Type("y\x1bP1$r6");
  qrf.Type(" q\x1b\\\x1b[?62;22c");
  EXPECT_EQ(qrf.WaitForExit(), 0) << qrf.Output();
  EXPECT_EQ(vt.Bells(), 1);  // the prompt's tone only: no answer byte was a refused key
  EXPECT_NE(QrfTest::ReadFile(dir / "DEMO.QRF"), "earlier");
  EXPECT_EQ(vt.CursorShape(), after.CursorShape());
  EXPECT_EQ(vt.CursorBlink(), after.CursorBlink());
}

}  // namespace
