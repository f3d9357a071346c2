// Runs of qrf as a user sees them in a real terminal: what stands on the
// screen when the run has ended, and the answers typed at its prompt.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pty_run.h"
#include "session.h"
#include "support/run_qrf.h"
#include "vt_screen.h"

namespace {

using QrfTest::DemoFolder;
using QrfTest::DemoQuestion;
using QrfTest::ExpectSettingsGivenBack;
using QrfTest::HasRow;
using QrfTest::InDirectory;
using QrfTest::Occurrences;
using QrfTest::PtyProgram;
using QrfTest::RowsHolding;
using QrfTest::ScratchDir;
using QrfTest::VtScreen;

// The rows from `first` to the row above the cursor.
std::vector<std::string> RowsAboveCursor(const VtScreen& vt, int first) {
  std::vector<std::string> rows;
  for (int row = first; row < vt.CursorRow(); ++row) rows.push_back(vt.RowText(row));
  return rows;
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

std::string SixtyOneLines() {
  std::string source;
  for (int i = 0; i < 61; ++i) source += "x := x + 1;\r\n";
  return source;
}

TEST(RunOnATerminal, TheSummaryReplacesTheProgressLine) {
  ScratchDir dir;
  QrfTest::WriteFile(dir / "demo.pas", SixtyOneLines());
  VtScreen vt(25, 80);
  vt.Feed("$ qrf demo\r\n");
  PtyProgram qrf(vt, {QRF_BINARY, dir / "demo"});
  EXPECT_EQ(qrf.WaitForExit(), 0) << qrf.Output();
  const std::string name = Upper(dir / "DEMO");
  EXPECT_EQ(RowsAboveCursor(vt, 1),
            (std::vector<std::string>{
                "$ qrf demo", "", "QRF v.1.0 Ivo Quenbar - TP55 Source Cross Referencer.",
                "Source file : " + name + ".PAS", "Output file : " + name + ".QRF",
                "Processed: 61 Lines (2 Pages)", "QRF Completed."}));
  EXPECT_EQ(vt.CursorColumn(), 1);
  EXPECT_EQ(vt.Bells(), 0);
  EXPECT_TRUE(QrfTest::FileExists(dir / "DEMO.QRF"));
}

TEST(RunOnATerminal, AMissingSourceIsReportedWithTheTone) {
  ScratchDir dir;
  VtScreen vt(25, 80);
  PtyProgram qrf(vt, {QRF_BINARY, dir / "none"});
  EXPECT_EQ(qrf.WaitForExit(), 254);
  const auto rows = RowsAboveCursor(vt, vt.CursorRow() - 2);
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "QRF Error : File \"" + Upper(dir / "NONE.PAS") + "\" not found.",
                      "QRF Aborted."}));
  EXPECT_EQ(vt.Bells(), 1);
  EXPECT_TRUE(QrfTest::ListDir(dir.Path()).empty());
}

TEST(RunOnATerminal, ADumbTerminalGetsTextOnly) {
  DemoFolder dir;
  InDirectory inside(dir.Path());
  VtScreen vt(25, 80);
  PtyProgram qrf(vt, {QRF_BINARY, "demo"}, "dumb");
  // Keys still come from the terminal, one at a time, without echo.
  ASSERT_TRUE(qrf.WaitForKeyWait());
  qrf.Type("y");
  EXPECT_EQ(qrf.WaitForExit(), 0);
  EXPECT_EQ(qrf.Output().find('\x1b'), std::string::npos) << qrf.Output();
  EXPECT_NE(qrf.Output().find("Overwrite ? [Y,n,Esc] : Yes\r\n"), std::string::npos);
}

TEST(RunOnATerminal, CtrlZStopsTheRunAndFgContinuesIt) {
  // An interactive shell runs qrf on a source that is a pipe, so the run
  // waits in its listing phase; Ctrl-Z there stops it, fg continues it.
  ScratchDir dir;
  ASSERT_EQ(mkfifo((dir / "pipe.pas").c_str(), 0644), 0);
  InDirectory inside(dir.Path());
  VtScreen vt(25, 80);
  PtyProgram shell = QrfTest::InteractiveShell(vt);
  ASSERT_TRUE(shell.WaitForText("$"));
  shell.Type(std::string(QRF_BINARY) + " pipe\r");
  const int writer = open("pipe.pas", O_WRONLY);  // waits for the run to open it
  ASSERT_GE(writer, 0);
  ASSERT_TRUE(shell.WaitForText("Output file : PIPE.QRF"));
  shell.Type("\x1a");
  ASSERT_TRUE(shell.WaitForText("Stopped")) << shell.Output();
  shell.Type("fg\r");
  // Continued, the run takes the terminal again (autowrap off) at its next
  // read of the source, which it has opened by then: the pipe has a reader.
  ASSERT_TRUE(shell.WaitUntil([&] { return Occurrences(shell.Output(), "\x1b[?7l") == 2; }))
      << shell.Output();
  ASSERT_EQ(write(writer, "x := 1;\r\n", 9), 9);
  close(writer);
  ASSERT_TRUE(shell.WaitForText("QRF Completed.")) << shell.Output();
  // The terminal was given back once for the stop and once at the end (the
  // end's reset follows the closing line: wait for the shell's prompt).
  shell.WaitUntil([&] { return shell.Output().ends_with("$ "); });
  EXPECT_EQ(Occurrences(shell.Output(), "\x1b[?7h"), 2u) << testing::PrintToString(shell.Output());
  EXPECT_TRUE(QrfTest::FileExists(dir / "PIPE.QRF"));
  shell.Type("exit\r");
  shell.WaitForExit();
}

struct Answer {
  std::string keys;
  int status;
  const char* shown;
  int refused = 0;  // keys refused with the tone before the answer
};

void PrintTo(const Answer& a, std::ostream* os) {
  *os << testing::PrintToString(a.keys);
}

class OverwritePrompt : public testing::TestWithParam<Answer> {};

TEST_P(OverwritePrompt, TakesTheAnswerTyped) {
  DemoFolder dir;
  InDirectory inside(dir.Path());
  VtScreen vt(25, 80);
  PtyProgram qrf(vt, {QRF_BINARY, "demo"});
  const std::string& prompt = DemoQuestion;
  ASSERT_TRUE(qrf.WaitForText(prompt.substr(0, prompt.size() - 1))) << qrf.Output();
  ASSERT_TRUE(qrf.WaitForKeyWait());
  // The cursor waits behind the prompt, and the tone has sounded.
  const int column = static_cast<int>(prompt.size()) + 1;
  EXPECT_TRUE(qrf.WaitUntil([&] { return vt.CursorColumn() == column && vt.Bells() > 0; }));
  EXPECT_EQ(vt.Bells(), 1);
  const Answer& answer = GetParam();
  qrf.Type(answer.keys);
  EXPECT_EQ(qrf.WaitForExit(), answer.status);
  EXPECT_TRUE(HasRow(vt, prompt + answer.shown)) << qrf.Output();
  EXPECT_EQ(QrfTest::ReadFile(dir / "DEMO.QRF") == "earlier", answer.status != 0);
  // One tone for the prompt, one per refused key, one for the report of
  // a user break.
  EXPECT_EQ(vt.Bells(), 1 + answer.refused + (answer.status == 253));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, OverwritePrompt,
    testing::Values(Answer{"y", 0, "Yes"}, Answer{"\r", 0, "Yes"}, Answer{"xy", 0, "Yes", 1},
                    Answer{"\x1b", 253, "Escape"},
                    // Ctrl-C at a prompt is a key, not a break.
                    Answer{"\x03", 253, "Escape"},
                    // PgDn is the key code of Ctrl-C.
                    Answer{"\x1b[6~", 253, "Escape"},
                    // An arrow key is one refused key, not an Escape and two letters.
                    Answer{"\x1b[Ay", 0, "Yes", 1}, Answer{"\x1bOBy", 0, "Yes", 1},
                    Answer{"\x1b[1;5Dy", 0, "Yes", 1}, Answer{"\x1bOPy", 0, "Yes", 1},
                    // Ctrl-Space is an extended key that the key table ignores:
                    // no tone, and the key behind it is the answer.
                    Answer{std::string("\0y", 2), 0, "Yes"},
                    // A national letter is one key.
                    Answer{"\xc3\xb8y", 0, "Yes", 1}));

TEST(RunOnATerminal, AKeyTypedBeforeTheRunStartsAnswersItsPrompt) {
  DemoFolder dir;
  InDirectory inside(dir.Path());
  VtScreen vt(25, 80);
  PtyProgram qrf(vt, {QRF_BINARY, "demo"}, "xterm-256color", "y");
  EXPECT_EQ(qrf.WaitForExit(), 0) << qrf.Output();
  EXPECT_NE(QrfTest::ReadFile(dir / "DEMO.QRF"), "earlier");
}

class BreakAtThePrompt : public testing::TestWithParam<int> {};

TEST_P(BreakAtThePrompt, EndsTheRunAndGivesTheTerminalBack) {
  DemoFolder dir;
  InDirectory inside(dir.Path());
  VtScreen vt(25, 80);
  PtyProgram qrf(vt, {QRF_BINARY, "demo"});
  ASSERT_TRUE(qrf.WaitForText("Overwrite ?")) << qrf.Output();
  ASSERT_TRUE(qrf.WaitForKeyWait());
  qrf.EndBySignal(GetParam());
  EXPECT_EQ(qrf.WaitForExit(), 255);
  EXPECT_EQ(RowsHolding(vt, DemoQuestion + "^C"), 1) << qrf.Output();
  EXPECT_EQ(QrfTest::ReadFile(dir / "DEMO.QRF"), "earlier");
  EXPECT_EQ(QrfTest::ListDir(dir.Path()).size(), 2u);
  ExpectSettingsGivenBack(qrf);
  EXPECT_TRUE(vt.CursorVisible());
  EXPECT_TRUE(vt.ProbeAutowrap());
}

INSTANTIATE_TEST_SUITE_P(Signals, BreakAtThePrompt,
                         testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT));

TEST(RunOnATerminal, CtrlCDuringTheListingReplacesTheProgressLine) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo((dir / "pipe.pas").c_str(), 0644), 0);
  InDirectory inside(dir.Path());
  VtScreen vt(25, 80);
  PtyProgram qrf(vt, {QRF_BINARY, "pipe"});
  // Opened for reading and writing, the pipe never has its writer missing:
  // the source goes on until the test ends it.
  const int source = open("pipe.pas", O_RDWR);
  ASSERT_GE(source, 0);
  const std::string lines = "x := 1;\r\nx := 2;\r\nx := 3;\r\n";
  ASSERT_EQ(write(source, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  ASSERT_TRUE(qrf.WaitForText("Processing: Line")) << qrf.Output();
  qrf.Type("\x03");
  EXPECT_EQ(qrf.WaitForExit(), 255);
  close(source);
  EXPECT_EQ(RowsHolding(vt, "^C"), 1) << qrf.Output();
  EXPECT_EQ(RowsHolding(vt, "ocessing"), 0) << qrf.Output();
  EXPECT_EQ(vt.RowText(vt.CursorRow() - 1), "^C");
  EXPECT_EQ(QrfTest::ListDir(dir.Path()), std::vector<std::string>{"pipe.pas"});
  ExpectSettingsGivenBack(qrf);
}

TEST(RunOnATerminal, StoppedAtThePromptAndContinuedItAsksAgain) {
  DemoFolder dir;
  InDirectory inside(dir.Path());
  VtScreen vt(25, 80);
  PtyProgram shell = QrfTest::InteractiveShell(vt);
  ASSERT_TRUE(QrfTest::RunToTheQuestion(shell, std::string(QRF_BINARY) + " demo"))
      << shell.Output();
  // Ctrl-Z is a key while one is awaited; the stop comes from outside.
  kill(-shell.ForegroundGroup(), SIGTSTP);
  ASSERT_TRUE(shell.WaitForText("Stopped")) << shell.Output();
  shell.Type("fg\r");
  ASSERT_TRUE(shell.WaitUntil([&] { return RowsHolding(vt, "Overwrite ? [Y,n,Esc] :") == 2; }))
      << testing::PrintToString(shell.Output());
  // The question waits again as before: Ctrl-C is still a key.
  ASSERT_TRUE(shell.WaitForKeyWait());
  EXPECT_EQ(vt.RowText(vt.CursorRow()), DemoQuestion.substr(0, DemoQuestion.size() - 1));
  EXPECT_EQ(vt.CursorColumn(), static_cast<int>(DemoQuestion.size()) + 1);
  shell.Type("\x03");
  ASSERT_TRUE(shell.WaitForText("QRF Aborted.")) << shell.Output();
  EXPECT_EQ(RowsHolding(vt, DemoQuestion + "Escape"), 1);
  // The end gives the terminal back with TCSAFLUSH, which drops what was
  // typed before it: the next command waits for the shell's prompt.
  ASSERT_TRUE(shell.WaitUntil([&] { return vt.RowText(vt.CursorRow()) == "$"; })) << shell.Output();
  shell.Type("echo status=$?\r");
  EXPECT_TRUE(shell.WaitForText("status=253")) << shell.Output();
  EXPECT_EQ(QrfTest::ReadFile(dir / "DEMO.QRF"), "earlier");
  shell.Type("exit\r");
  shell.WaitForExit();
}

}  // namespace
