// The console against what a terminal session can throw at it: names that
// hold control bytes, a terminal that stops reading, stray keys, stops at
// the question and a small stack. Each runs qrf under a pseudo-terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "pty_run.h"
#include "support/run_qrf.h"
#include "vt_screen.h"

namespace {

using QrfTest::InDirectory;
using QrfTest::PtyProgram;
using QrfTest::ScratchDir;
using QrfTest::VtScreen;

// True when some row of the screen reads `text`.
bool OnScreen(const VtScreen& vt, const std::string& text) {
  for (int row = 1; row <= vt.Rows(); ++row)
    if (vt.RowText(row) == text) return true;
  return false;
}

// A name that retitles the window and makes the terminal type an answer
// into the shell, were its bytes sent as they are.
const std::string HostileName = "\x1b]0;owned\x07\x1b[6n";
// The same, upper-cased as the tool shows names, with its control bytes as
// the code page's glyphs (ESC an arrow, BEL a bullet).
const std::string HostileNameShown = "\u2190]0;OWNED\u2022\u2190[6N";

// On a terminal that takes no control sequences (TERM dumb or unset), the
// console writes text only: a name's escape sequences arrive as glyphs.
TEST(ShownNames, ReachATextOnlyTerminalAsGlyphs) {
  struct Case {
    const char* how;
    std::vector<std::string> argv;
  };
  ScratchDir dir;
  InDirectory inside(dir.Path());
  const Case cases[] = {
      {"TERM=dumb", {QRF_BINARY, HostileName}},
      {"TERM unset", {"/usr/bin/env", "-u", "TERM", QRF_BINARY, HostileName}},
  };
  for (const Case& c : cases) {
    VtScreen vt(25, 80);
    PtyProgram qrf(vt, c.argv, "dumb");
    EXPECT_EQ(qrf.WaitForExit(), 254) << c.how;
    const std::string& out = qrf.Output();
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << c.how << testing::PrintToString(out);
    EXPECT_EQ(out.find('\x07'), std::string::npos) << c.how << testing::PrintToString(out);
    EXPECT_NE(out.find("QRF Error : File \"" + HostileNameShown + ".PAS\" not found.\r\n"),
              std::string::npos)
        << c.how << testing::PrintToString(out);
  }
}

// On the drawn screen a name's CR, LF, BS and BEL are cells like any other:
// the message stands on one row, and the only tone is the report's.
TEST(ShownNames, DrawnOnTheScreenMoveNoCursor) {
  ScratchDir dir;
  InDirectory inside(dir.Path());
  VtScreen vt(25, 80);
  PtyProgram qrf(vt, {QRF_BINARY, "a\rb\nc\bd\x07" + HostileName});
  EXPECT_EQ(qrf.WaitForExit(), 254);
  const std::string shown = "A\u266AB\u25D9C\u25D8D\u2022" + HostileNameShown;
  EXPECT_TRUE(OnScreen(vt, "QRF Error : File \"" + shown + ".PAS\" not found."))
      << testing::PrintToString(qrf.Output());
  EXPECT_TRUE(OnScreen(vt, "QRF Aborted."));
  EXPECT_EQ(vt.Bells(), 1);
}

// Waits until process `pid` has a handler for `signo` (its start-up has
// installed them); false when it never does.
bool CatchesSignal(pid_t pid, int signo) {
  for (int tries = 0; tries < PtyProgram::Patience / 10; ++tries) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (!line.starts_with("SigCgt:")) continue;
      const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
      if (caught & (1ULL << (signo - 1))) return true;
    }
    usleep(10000);
  }
  return false;
}

// A terminal that stops reading (a hung emulator, a stalled link): the
// run's writes block, and a SIGTERM or SIGINT still ends it as a Ctrl-Break
// does.
TEST(StalledTerminal, ABreakStillEndsTheRun) {
  for (const int signo : {SIGTERM, SIGINT}) {
    ScratchDir dir;
    QrfTest::WriteFile(dir / "demo.pas", "x\r\n");
    QrfTest::WriteFile(dir / "DEMO.QRF", "earlier");
    InDirectory inside(dir.Path());
    VtScreen vt(25, 80);
    PtyProgram qrf(vt, {QRF_BINARY, "demo"});
    ASSERT_TRUE(CatchesSignal(qrf.Pid(), signo));
    qrf.FillOutput();
    usleep(300000);  // on to a write, which the full terminal holds up
    qrf.Signal(signo);
    EXPECT_EQ(qrf.WaitForExitUnread(), 255) << strsignal(signo);
    // The terminal's settings were given back all the same.
    EXPECT_TRUE(qrf.Settings().c_lflag & ECHO) << strsignal(signo);
    EXPECT_EQ(QrfTest::ReadFile(dir / "DEMO.QRF"), "earlier");
  }
}

}  // namespace
