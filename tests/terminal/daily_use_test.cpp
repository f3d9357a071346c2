// The program as a Linux user meets it day to day: the output redirected
// while the question is asked on the terminal, keys typed before the run,
// the terminal asked only what it takes and only when a key is awaited, and
// runs in the background of a job-control shell.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "pty_run.h"
#include "session.h"
#include "support/run_qrf.h"
#include "vt_screen.h"

namespace {

using QrfTest::Banner;
using QrfTest::DemoFolder;
using QrfTest::DemoQuestion;
using QrfTest::ExpectSettingsGivenBack;
using QrfTest::InDirectory;
using QrfTest::PtyProgram;
using QrfTest::ReadFile;
using QrfTest::VtScreen;
using QrfTest::WriteFile;

bool Shows(const VtScreen& vt, std::string_view text) {
  for (int row = 1; row <= vt.Rows(); ++row)
    if (vt.RowText(row).find(text) != std::string::npos) return true;
  return false;
}

// Every carriage return of `text` ends a line.
bool WholeLines(const std::string& text) {
  for (size_t cr = text.find('\r'); cr != std::string::npos; cr = text.find('\r', cr + 1))
    if (text.compare(cr, 2, "\r\n") != 0) return false;
  return true;
}

struct RedirectedCase {
  const char* name;
  std::vector<std::string> keys;  // each typed when the terminal waits for a key
  int status;
  std::string log;  // standard output, byte for byte
};

void PrintTo(const RedirectedCase& c, std::ostream* os) {
  *os << c.name;
}

class OutputRedirected : public testing::TestWithParam<RedirectedCase> {};

TEST_P(OutputRedirected, TheQuestionIsAskedOnTheTerminalAndTheLogHoldsWholeLines) {
  const RedirectedCase& c = GetParam();
  DemoFolder folder;
  InDirectory inside(folder.Path());
  VtScreen vt(25, 80);
  PtyProgram run(vt, {"/bin/sh", "-c", "exec \"$0\" demo > log", QRF_BINARY});
  ASSERT_TRUE(run.WaitUntil([&] {
    return Shows(vt, DemoQuestion.substr(0, DemoQuestion.size() - 1));
  })) << testing::PrintToString(run.Output());
  EXPECT_TRUE(Shows(vt, "QRF v.1.0 Ivo Quenbar"));  // the line the question follows
  for (const std::string& key : c.keys) {
    ASSERT_TRUE(run.WaitForKeyWait());
    run.Type(key);
    if (key == "n") {
      ASSERT_TRUE(run.WaitForText("Output Name:[DEMO.QRF")) << run.Output();
    }
  }
  EXPECT_EQ(run.WaitForExit(), c.status);
  EXPECT_EQ(ReadFile("log"), c.log);
  EXPECT_TRUE(WholeLines(ReadFile("log")));
  ExpectSettingsGivenBack(run);
  EXPECT_TRUE(vt.CursorVisible());
  EXPECT_TRUE(vt.ProbeAutowrap());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, OutputRedirected,
    testing::Values(RedirectedCase{"Yes",
                                   {"y"},
                                   0,
                                   Banner + DemoQuestion +
                                       "Yes\r\nSource file : DEMO.PAS\r\nOutput file : DEMO.QRF\r\n"
                                       "Processed: 1 Lines (1 Pages)\r\nQRF Completed.\r\n"},
                    RedirectedCase{"NoAndANewName",
                                   {"n", "new\r"},
                                   0,
                                   Banner + DemoQuestion +
                                       "No\r\nOutput Name: new\r\nSource file : DEMO.PAS\r\n"
                                       "Output file : NEW.QRF\r\nProcessed: 1 Lines (1 Pages)\r\n"
                                       "QRF Completed.\r\n"},
                    RedirectedCase{"EscInTheEditor",
                                   {"n", "\x1b"},
                                   253,
                                   Banner + DemoQuestion +
                                       "No\r\nOutput Name: \r\nQRF Error : User Break.\r\n"
                                       "QRF Aborted.\r\n"}),
    [](const testing::TestParamInfo<RedirectedCase>& info) { return info.param.name; });

TEST(OutputRedirected, WithoutAQuestionOrWithoutKeysTheTerminalGetsNothing) {
  struct Case {
    const char* name;
    bool listing;
    const char* command;
    int status;
  };
  const Case cases[] = {
      {"no question", false, "exec \"$0\" demo > log", 0},
      // Standard input not a terminal either: as before, the input ends.
      {"input from elsewhere", true, "exec \"$0\" demo > log < /dev/null", 255},
  };
  for (const Case& c : cases) {
    DemoFolder folder(c.listing);
    InDirectory inside(folder.Path());
    VtScreen vt(25, 80);
    PtyProgram run(vt, {"/bin/sh", "-c", c.command, QRF_BINARY});
    EXPECT_EQ(run.WaitForExit(), c.status) << c.name;
    EXPECT_EQ(run.Output(), "") << c.name;
    EXPECT_TRUE(WholeLines(ReadFile("log"))) << c.name;
  }
}

TEST(TypedAhead, AnEnterTypedBeforeTheRunAnswersTheQuestion) {
  // Typed while the terminal was still in the shell's settings, the Enter
  // reached the input as a line feed.
  DemoFolder folder;
  VtScreen vt(25, 80);
  PtyProgram run(vt, {QRF_BINARY, folder / "demo"}, "xterm-256color", "\r");
  EXPECT_EQ(run.WaitForExit(), 0) << testing::PrintToString(run.Output());
  EXPECT_TRUE(Shows(vt, "Overwrite ? [Y,n,Esc] : Yes"));
  EXPECT_NE(ReadFile(folder / "DEMO.QRF"), "earlier");
}

// The environment of a terminal multiplexer for one test's runs.
class Multiplexer {
 public:
  Multiplexer(const char* sty, const char* tmux) {
    Set("STY", sty);
    Set("TMUX", tmux);
  }
  ~Multiplexer() {
    unsetenv("STY");
    unsetenv("TMUX");
  }

 private:
  static void Set(const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
};

bool Asks(const std::string& output) {
  return output.find("\x1bP$q q") != std::string::npos ||
         output.find("\x1b[c") != std::string::npos;
}

TEST(TerminalQuestions, ARunThatAwaitsNoKeyAsksNothing) {
  // A terminal that answers nothing: the run neither asks nor waits.
  for (const char* term : {"xterm-256color", "rxvt-unicode-256color", "tmux-256color"}) {
    DemoFolder folder(false);
    VtScreen vt(25, 80);
    vt.SetAnswers(VtScreen::NoAnswers);
    PtyProgram run(vt, {QRF_BINARY, folder / "demo"}, term);
    EXPECT_EQ(run.WaitForExit(), 0) << term;
    EXPECT_FALSE(Asks(run.Output())) << term << testing::PrintToString(run.Output());
    EXPECT_TRUE(Shows(vt, "QRF Completed.")) << term;
  }
  // Keys from elsewhere: the question is shown, but nobody at the terminal
  // waits, so neither a query nor a cursor style goes out (urxvt keeps its
  // blinking cursor).
  DemoFolder folder;
  InDirectory inside(folder.Path());
  VtScreen vt(25, 80);
  PtyProgram run(vt, {"/bin/sh", "-c", "exec \"$0\" demo < /dev/null", QRF_BINARY},
                 "rxvt-unicode-256color");
  EXPECT_EQ(run.WaitForExit(), 255);
  EXPECT_TRUE(Shows(vt, "Overwrite ?"));
  EXPECT_FALSE(Asks(run.Output())) << testing::PrintToString(run.Output());
  EXPECT_EQ(run.Output().find(" q"), std::string::npos) << testing::PrintToString(run.Output());
}

TEST(TerminalQuestions, AskedAtAKeyWaitOnlyWhereTheTerminalTakesThem) {
  struct Case {
    const char* term;
    const char* sty;
    const char* tmux;
    bool asked;
  };
  const Case cases[] = {
      {"xterm-256color", nullptr, nullptr, true},
      {"screen", nullptr, nullptr, false},  // GNU screen passes it through as text
      {"screen-256color", nullptr, nullptr, false},
      {"xterm-256color", "1234.pts-0.host", nullptr, false},          // inside screen
      {"screen-256color", nullptr, "/tmp/tmux-0/default,1,0", true},  // tmux answers
      {"tmux-256color", nullptr, "/tmp/tmux-0/default,1,0", true},
      {"qrf-no-such-terminal", nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    Multiplexer environment(c.sty, c.tmux);
    DemoFolder folder;
    VtScreen vt(25, 80);
    PtyProgram run(vt, {QRF_BINARY, folder / "demo"}, c.term);
    ASSERT_TRUE(run.WaitForKeyWait()) << c.term;
    run.Type("y");
    EXPECT_EQ(run.WaitForExit(), 0) << c.term;
    EXPECT_EQ(Asks(run.Output()), c.asked)
        << c.term << (c.sty ? " STY" : "") << (c.tmux ? " TMUX" : "");
    EXPECT_TRUE(Shows(vt, "Overwrite ? [Y,n,Esc] : Yes")) << c.term;
  }
}

TEST(TerminalQuestions, AnAnswerStillOwedAtTheEndNeverReachesTheShell) {
  // A slow link: the answers arrive half a second after the question, when
  // the run would long have ended. What reaches the terminal's input after
  // the run is read for a second and shown in octal.
  DemoFolder folder;
  InDirectory inside(folder.Path());
  VtScreen vt(25, 80);
  PtyProgram shell(vt, {"/bin/bash", "-c",
                        "\"$0\" demo; stty -icanon -echo min 0 time 10; "
                        "printf 'left:'; head -c 64 | od -An -c; echo ':end'",
                        QRF_BINARY});
  shell.DelayAnswers(500);
  ASSERT_TRUE(shell.WaitForText("Overwrite ?"));
  ASSERT_TRUE(shell.WaitForKeyWait());
  shell.Type("y");
  ASSERT_TRUE(shell.WaitForText(":end")) << testing::PrintToString(shell.Output());
  EXPECT_TRUE(Shows(vt, "QRF Completed."));
  EXPECT_TRUE(Shows(vt, "left::end")) << testing::PrintToString(shell.Output());
  shell.WaitForExit();
}

TEST(BackgroundJob, ARunThatNeedsNoKeyCompletesWithoutStopping) {
  DemoFolder folder(false);
  InDirectory inside(folder.Path());
  VtScreen vt(25, 80);
  PtyProgram shell(
      vt, {"/bin/bash", "-c", "set -m; \"$0\" demo & wait $!; echo status=$?", QRF_BINARY});
  EXPECT_TRUE(shell.WaitForText("status=0")) << testing::PrintToString(shell.Output());
  EXPECT_TRUE(Shows(vt, "QRF Completed."));
  EXPECT_FALSE(Shows(vt, "Stopped"));
  EXPECT_TRUE(QrfTest::FileExists(folder / "DEMO.QRF"));
  shell.WaitForExit();
}

TEST(BackgroundJob, StoppedForTheTerminalInTheEditorItGivesItBackAndGoesOnWhenContinued) {
  // SIGTTOU, as the terminal sends it to a job that touches it from the
  // background: the shell finds its own settings when the job stops.
  DemoFolder folder;
  InDirectory inside(folder.Path());
  VtScreen vt(25, 80);
  PtyProgram shell(vt, {"/bin/bash", "-c",
                        "set -m; stty -g > before; \"$0\" demo; echo stopped=$?; "
                        "stty -g > after; fg; echo status=$?",
                        QRF_BINARY});
  ASSERT_TRUE(shell.WaitForText("Overwrite ?"));
  ASSERT_TRUE(shell.WaitForKeyWait());
  shell.Type("n");
  ASSERT_TRUE(shell.WaitForText("Output Name:[DEMO.QRF"));
  ASSERT_TRUE(shell.WaitForKeyWait());
  kill(-shell.ForegroundGroup(), SIGTTOU);
  ASSERT_TRUE(shell.WaitForText("stopped=" + std::to_string(128 + SIGTTOU)))
      << testing::PrintToString(shell.Output());
  ASSERT_TRUE(shell.WaitUntil([] { return QrfTest::FileExists("after"); }));
  shell.WaitUntil([] { return ReadFile("after").size() == ReadFile("before").size(); });
  EXPECT_EQ(ReadFile("after"), ReadFile("before"));
  // Continued, it takes the terminal again and the editing goes on.
  ASSERT_TRUE(shell.WaitForKeyWait());
  shell.Type("abc\r");
  EXPECT_TRUE(shell.WaitForText("status=0")) << testing::PrintToString(shell.Output());
  EXPECT_TRUE(QrfTest::FileExists(folder / "ABC.QRF"));
  shell.WaitForExit();
}

TEST(NarrowTerminal, ThePromptAndTheEditorKeepTheCursorAndWhatIsTypedInView) {
  // 60 columns: the question about a long name and a long name typed into
  // the editor both run past the terminal's edge.
  DemoFolder folder;
  const std::string listing = "a-listing-with-a-long-name.qrf";
  WriteFile(folder / "A-LISTING-WITH-A-LONG-NAME.QRF", "earlier");
  InDirectory inside(folder.Path());
  VtScreen vt(15, 60);
  PtyProgram run(vt, {QRF_BINARY, "demo", listing});
  ASSERT_TRUE(run.WaitForKeyWait());
  ASSERT_TRUE(run.WaitUntil([&] { return Shows(vt, "Overwrite ? [Y,n,Esc] :"); }))
      << testing::PrintToString(run.Output());
  EXPECT_LE(vt.CursorColumn(), 60);
  EXPECT_EQ(vt.RowText(vt.CursorRow()).back(), ':');  // the cursor right behind the question
  run.Type("n");
  ASSERT_TRUE(run.WaitForText("Output Name:[")) << testing::PrintToString(run.Output());
  std::string typed;
  for (const char* part : {"first-part-", "second-part-", "third-part-", "fourth-part"}) {
    typed += part;
    run.Type(part);
    // The end of what is typed stands right before the cursor, in view.
    EXPECT_TRUE(run.WaitUntil([&] {
      const std::string row = vt.RowText(vt.CursorRow());
      const int column = vt.CursorColumn();
      return column <= 60 && column > static_cast<int>(std::string_view(part).size()) &&
             row.substr(0, column - 1).ends_with(part);
    })) << part
        << "\n"
        << vt.RowText(vt.CursorRow()) << " at column " << vt.CursorColumn();
  }
  // Back at the start of the field (Home), the start is in view again.
  run.Type("\x1b[H");
  EXPECT_TRUE(run.WaitUntil([&] {
    return vt.RowText(vt.CursorRow()).find("Output Name:[first-part") != std::string::npos;
  })) << vt.RowText(vt.CursorRow());
  run.Type("\r");
  EXPECT_EQ(run.WaitForExit(), 0) << testing::PrintToString(run.Output());
  EXPECT_TRUE(QrfTest::FileExists(folder / "FIRST-PART-SECOND-PART-THIRD-PART-FOURTH-PART.QRF"));
  EXPECT_EQ(ReadFile(folder / "A-LISTING-WITH-A-LONG-NAME.QRF"), "earlier");
}

}  // namespace
