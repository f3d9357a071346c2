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
#include "session.h"
#include "support/run_qrf.h"
#include "vt_screen.h"

namespace {

using QrfTest::DemoFolder;
using QrfTest::HasRow;
using QrfTest::InDirectory;
using QrfTest::Occurrences;
using QrfTest::PtyProgram;
using QrfTest::ScratchDir;
using QrfTest::VtScreen;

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
  EXPECT_TRUE(HasRow(vt, "QRF Error : File \"" + shown + ".PAS\" not found."))
      << testing::PrintToString(qrf.Output());
  EXPECT_TRUE(HasRow(vt, "QRF Aborted."));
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
    DemoFolder dir;
    InDirectory inside(dir.Path());
    VtScreen vt(25, 80);
    PtyProgram qrf(vt, {QRF_BINARY, "demo"});
    ASSERT_TRUE(CatchesSignal(qrf.Pid(), signo));
    qrf.FillOutput();
    usleep(300000);  // on to a write, which the full terminal holds up
    qrf.EndBySignal(signo);
    EXPECT_EQ(qrf.WaitForExitUnread(), 255) << strsignal(signo);
    // The terminal's settings were given back all the same.
    EXPECT_TRUE(qrf.Settings().c_lflag & ECHO) << strsignal(signo);
    EXPECT_EQ(QrfTest::ReadFile(dir / "DEMO.QRF"), "earlier");
  }
}

// Stray keys that arrive at the question in one burst (a paste) ring one
// tone, not one each; a key typed after the tone rings again.
TEST(StrayKeys, ABurstAtTheQuestionRingsOnce) {
  DemoFolder dir;
  InDirectory inside(dir.Path());
  VtScreen vt(25, 80);
  PtyProgram qrf(vt, {QRF_BINARY, "demo"});
  ASSERT_TRUE(qrf.WaitForKeyWait());
  ASSERT_TRUE(qrf.WaitUntil([&] { return vt.Bells() == 1; }));  // the question's tone
  qrf.Type(std::string(200, 'x'));
  ASSERT_TRUE(qrf.WaitUntil([&] { return vt.Bells() == 2; }));
  qrf.Type("q");
  ASSERT_TRUE(qrf.WaitUntil([&] { return vt.Bells() == 3; }));
  qrf.Type("y");
  EXPECT_EQ(qrf.WaitForExit(), 0);
  EXPECT_EQ(vt.Bells(), 3);
}

// The one child of process `pid`; -1 when it has none.
pid_t ChildOf(pid_t pid) {
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/children");
  pid_t child = -1;
  return children >> child ? child : -1;
}

// Stopped at the question by SIGSTOP (which no program can catch), then
// sent on in the background and brought back: the screen is drawn again
// once, when the run is in the foreground again, and the question goes on.
TEST(StopAtTheQuestion, BgThenFgDrawsTheScreenOnce) {
  DemoFolder dir;
  InDirectory inside(dir.Path());
  VtScreen vt(25, 80);
  PtyProgram shell = QrfTest::InteractiveShell(vt);
  ASSERT_TRUE(QrfTest::RunToTheQuestion(shell, std::string(QRF_BINARY) + " demo"))
      << shell.Output();
  const pid_t qrf = ChildOf(shell.Pid());
  ASSERT_GT(qrf, 0);
  // Autowrap goes off where the run starts drawing, and again at each
  // drawing after a stop.
  const std::string drawing = "\x1b[?7l";
  ASSERT_EQ(Occurrences(shell.Output(), drawing), 1u);
  kill(qrf, SIGSTOP);
  ASSERT_TRUE(shell.WaitForText("Stopped")) << shell.Output();
  shell.Type("bg\r");
  ASSERT_TRUE(shell.WaitForText("demo &")) << shell.Output();
  usleep(300000);  // the run, continued in the background, may act on it
  shell.Type("fg\r");
  ASSERT_TRUE(shell.WaitUntil([&] { return Occurrences(shell.Output(), drawing) >= 2; }))
      << shell.Output();
  ASSERT_TRUE(shell.WaitForKeyWait());
  shell.Type("y");
  ASSERT_TRUE(shell.WaitForText("QRF Completed.")) << shell.Output();
  EXPECT_EQ(Occurrences(shell.Output(), drawing), 2u) << testing::PrintToString(shell.Output());
  shell.Type("exit\r");
  shell.WaitForExit();
}

// Ctrl-C at the question is the key 3, an answer (Escape, status 253),
// also while the question's tone still sounds.
TEST(StopAtTheQuestion, CtrlCDuringItsToneIsAnAnswer) {
  DemoFolder dir;
  InDirectory inside(dir.Path());
  VtScreen vt(25, 80);
  PtyProgram qrf(vt, {QRF_BINARY, "demo"});
  // The tone's bell goes out as its 50 ms begin.
  ASSERT_TRUE(qrf.WaitUntil([&] { return vt.Bells() == 1; }));
  qrf.Type("\x03");
  EXPECT_EQ(qrf.WaitForExit(), 253) << testing::PrintToString(qrf.Output());
  EXPECT_TRUE(HasRow(vt, "Output file \"DEMO.QRF\" exists, Overwrite ? [Y,n,Esc] : Escape"));
  EXPECT_EQ(QrfTest::ReadFile(dir / "DEMO.QRF"), "earlier");
}

// Under a small stack limit a run may die by SIGSEGV, at its start-up or
// at the question; whenever it does, its handler still runs (on a stack of
// its own) and gives the terminal back. Rounds, since where the stack runs
// out varies with the layout of each run.
TEST(SmallStack, ARunThatDiesBySegvGivesTheTerminalBack) {
  DemoFolder dir;
  InDirectory inside(dir.Path());
  int died = 0;
  for (int round = 0; round < 30; ++round) {
    VtScreen vt(25, 80);
    PtyProgram qrf(vt, {"/bin/sh", "-c", "ulimit -s 16 && exec \"$0\" demo", QRF_BINARY},
                   "xterm-256color", "y");
    const int status = qrf.WaitForExit();
    if (status != 128 + SIGSEGV) continue;
    ++died;
    const termios settings = qrf.Settings();
    EXPECT_TRUE((settings.c_lflag & (ECHO | ICANON)) == (ECHO | ICANON)) << "round " << round;
  }
  // The limit is small enough that some runs die; were none to, the test
  // would show nothing.
  EXPECT_GT(died, 0);
}

}  // namespace
