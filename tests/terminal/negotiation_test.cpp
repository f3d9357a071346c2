// The negotiation of the listing file as a user meets it in a real terminal:
// the overwrite prompt, the name editor with its brackets and pad dots, the
// final screen of a run, and the terminal given back however the run ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pty_run.h"
#include "session.h"
#include "support/run_qrf.h"
#include "vt_screen.h"

namespace {

using QrfTest::DemoFolder;
using QrfTest::DemoQuestion;
using QrfTest::InDirectory;
using QrfTest::PtyProgram;
using QrfTest::ReadFile;
using QrfTest::ScratchDir;
using QrfTest::VtScreen;
using QrfTest::WriteFile;

const std::string PadDot = "\u00b7";  // the editor's pad character, FAh of the code page

// The row of the screen that begins with `text`, or 0.
int RowStartingWith(const VtScreen& vt, const std::string& text) {
  for (int row = 1; row <= vt.Rows(); ++row)
    if (vt.RowText(row).rfind(text, 0) == 0) return row;
  return 0;
}

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// What the editor's row shows with `text` in the field: the prompt, the
// brackets on columns 13 and 79, the field from 14 to 78 padded with dots.
std::string EditorRow(const std::string& text) {
  return "Output Name:[" + text + Repeat(PadDot, 65 - static_cast<int>(text.size())) + "]";
}

// A scratch folder holding demo.pas and an earlier DEMO.QRF, in which a run
// starts through `sh`, so that the terminal's settings can be taken before
// and after it (stty -g into BEFORE and AFTER).
class Session {
 public:
  explicit Session(const std::vector<std::string>& args = {"demo"},
                   const std::string& term = "xterm-256color") {
    WriteFile(dir_ / "demo.pas", "program Demo;\r\nbegin\r\nend.\r\n");
    WriteFile(dir_ / "DEMO.QRF", "earlier");
    std::string command =
        "cd '" + dir_.Path() + "' && stty -g > BEFORE && exec 3>&1 && '" + QRF_BINARY + "'";
    for (const std::string& arg : args) command += " '" + arg + "'";
    command += "; status=$?; stty -g > AFTER; exit $status";
    program_ =
        std::make_unique<PtyProgram>(vt_, std::vector<std::string>{"/bin/sh", "-c", command}, term);
  }

  VtScreen& Vt() { return vt_; }
  PtyProgram& Program() { return *program_; }
  const ScratchDir& Dir() const { return dir_; }

  // Waits for the prompt with the cursor right behind it and its tone rung
  // (the key wait begins as the question is asked, before its tone).
  bool AtPrompt() {
    return Program().WaitForText(DemoQuestion.substr(0, DemoQuestion.size() - 1)) &&
           Program().WaitForKeyWait() && Program().WaitUntil([&] {
             return vt_.CursorColumn() == static_cast<int>(DemoQuestion.size()) + 1 &&
                    vt_.Bells() > 0;
           });
  }

  // Waits for the editor showing `text`.
  bool InEditor(const std::string& text) {
    return Program().WaitUntil([&] {
      const int row = RowStartingWith(vt_, "Output Name:[");
      return row && vt_.RowText(row) == EditorRow(text);
    }) && Program().WaitForKeyWait();
  }

  // The settings of the terminal before the run equal those after it.
  bool TerminalGivenBack() const {
    const std::string before = ReadFile(dir_ / "BEFORE");
    return !before.empty() && before == ReadFile(dir_ / "AFTER");
  }

  // No file but the source, the listing and the two settings files: no
  // temporary listing was left behind.
  bool NothingLeftBehind(const std::vector<std::string>& more = {}) const {
    std::vector<std::string> expected{"AFTER", "BEFORE", "DEMO.QRF", "demo.pas"};
    expected.insert(expected.end(), more.begin(), more.end());
    std::sort(expected.begin(), expected.end());
    return QrfTest::ListDir(dir_.Path()) == expected;
  }

 private:
  ScratchDir dir_;
  VtScreen vt_{25, 80};
  std::unique_ptr<PtyProgram> program_;
};

struct Answer {
  const char* keys;
  const char* shown;
  int status;
};

void PrintTo(const Answer& a, std::ostream* os) {
  *os << testing::PrintToString(a.keys);
}

class PromptAnswer : public testing::TestWithParam<Answer> {};

TEST_P(PromptAnswer, IsShownBehindThePromptAndActedOn) {
  Session s;
  ASSERT_TRUE(s.AtPrompt()) << s.Program().Output();
  EXPECT_EQ(s.Vt().Bells(), 1);  // the prompt's tone
  s.Program().Type(GetParam().keys);
  if (std::string(GetParam().shown) == "No") {
    ASSERT_TRUE(s.InEditor("DEMO.QRF")) << s.Program().Output();
    s.Program().Type("\x1b");
  }
  EXPECT_EQ(s.Program().WaitForExit(), GetParam().status);
  EXPECT_NE(RowStartingWith(s.Vt(), DemoQuestion + GetParam().shown), 0) << s.Program().Output();
  if (GetParam().status == 253) {
    // After Escape in the editor the report follows the text on its row.
    EXPECT_TRUE(s.Program().WaitForText("QRF Error : User Break."));
  }
  EXPECT_EQ(ReadFile(s.Dir() / "DEMO.QRF") == "earlier", GetParam().status != 0);
  EXPECT_TRUE(s.TerminalGivenBack());
  EXPECT_TRUE(s.NothingLeftBehind());
}

INSTANTIATE_TEST_SUITE_P(Keys, PromptAnswer,
                         testing::Values(Answer{"Y", "Yes", 0}, Answer{"y", "Yes", 0},
                                         Answer{"J", "Yes", 0}, Answer{"j", "Yes", 0},
                                         Answer{"\r", "Yes", 0}, Answer{"N", "No", 253},
                                         Answer{"n", "No", 253}, Answer{"\x1b", "Escape", 253},
                                         Answer{"\x03", "Escape", 253},
                                         Answer{"\x1b[6~", "Escape", 253}));

TEST(Prompt, ARefusedKeyRingsOnceAndThePromptWaitsOn) {
  Session s;
  ASSERT_TRUE(s.AtPrompt());
  for (const char* key : {"x", "\x1b[A", "q"}) {
    const int bells = s.Vt().Bells();
    s.Program().Type(key);
    EXPECT_TRUE(s.Program().WaitUntil([&] { return s.Vt().Bells() == bells + 1; })) << key;
    ASSERT_TRUE(s.Program().WaitForKeyWait());
    EXPECT_EQ(s.Vt().CursorColumn(), static_cast<int>(DemoQuestion.size()) + 1);
  }
  s.Program().Type("y");
  EXPECT_EQ(s.Program().WaitForExit(), 0);
  EXPECT_EQ(s.Vt().Bells(), 4);
}

TEST(Editor, ANewNameAfterNoAndTheWholeFinalScreen) {
  Session s;
  ASSERT_TRUE(s.AtPrompt());
  s.Program().Type("n");
  ASSERT_TRUE(s.InEditor("DEMO.QRF")) << s.Program().Output();
  const int row = RowStartingWith(s.Vt(), "Output Name:[");
  // The cursor on the field's first character, the brackets in yellow.
  EXPECT_EQ(s.Vt().CursorRow(), row);
  EXPECT_EQ(s.Vt().CursorColumn(), 14);
  EXPECT_EQ(s.Vt().CursorShape(), VtScreen::UnderlineCursor);
  EXPECT_EQ(s.Vt().Foreground(row, 13), 11);
  EXPECT_EQ(s.Vt().Foreground(row, 79), 11);
  // A first character typed replaces the offered name.
  s.Program().Type("new");
  ASSERT_TRUE(s.InEditor("new")) << s.Program().Output();
  s.Program().Type("\r");
  EXPECT_EQ(s.Program().WaitForExit(), 0) << s.Program().Output();
  const int top = RowStartingWith(s.Vt(), DemoQuestion);
  ASSERT_NE(top, 0);
  std::vector<std::string> rows;
  for (int r = top; r < s.Vt().CursorRow(); ++r) rows.push_back(s.Vt().RowText(r));
  // The editor's row was left blank for the next output: nothing of the
  // brackets or dots, nothing of the cross-reference line.
  EXPECT_EQ(rows, (std::vector<std::string>{DemoQuestion + "No", "Source file : DEMO.PAS",
                                            "Output file : NEW.QRF", "Processed: 3 Lines (1 Pages)",
                                            "QRF Completed."}));
  EXPECT_EQ(ReadFile(s.Dir() / "DEMO.QRF"), "earlier");
  EXPECT_TRUE(s.TerminalGivenBack());
  EXPECT_TRUE(s.NothingLeftBehind({"NEW.QRF"}));
}

TEST(Editor, ATerminalWithoutColoursGetsTheMonochromeAdapter) {
  Session s({"demo"}, "vt100");
  ASSERT_TRUE(s.AtPrompt()) << s.Program().Output();
  s.Program().Type("n");
  ASSERT_TRUE(s.InEditor("DEMO.QRF")) << s.Program().Output();
  // The brackets' attribute 0Eh on the monochrome adapter: intense, in the
  // terminal's own colours.
  const int row = RowStartingWith(s.Vt(), "Output Name:[");
  EXPECT_TRUE(s.Vt().Bold(row, 13));
  EXPECT_EQ(s.Vt().Foreground(row, 13), -1);
  s.Program().Type("\x1b");
  EXPECT_EQ(s.Program().WaitForExit(), 253);
}

TEST(Editor, KeysOfARealTerminalEditTheOfferedName) {
  Session s;
  ASSERT_TRUE(s.AtPrompt());
  s.Program().Type("n");
  ASSERT_TRUE(s.InEditor("DEMO.QRF"));
  // Right twice keeps the name; X overwrites the M.
  s.Program().Type("\x1b[C\x1b[CX");
  ASSERT_TRUE(s.InEditor("DEXO.QRF")) << s.Program().Output();
  EXPECT_EQ(s.Vt().CursorColumn(), 17);
  // Ins: the block cursor, and Y goes in before the O.
  s.Program().Type("\x1b[2~");
  ASSERT_TRUE(s.Program().WaitUntil([&] { return s.Vt().CursorShape() == VtScreen::BlockCursor; }));
  s.Program().Type("Y");
  ASSERT_TRUE(s.InEditor("DEXYO.QRF"));
  // End, then Backspace four times and a new extension.
  s.Program().Type("\x1b[F\x7f\x7f\x7fLST");
  ASSERT_TRUE(s.InEditor("DEXYO.LST")) << s.Program().Output();
  // Ctrl-Y clears; Enter on the empty field is ignored; Ctrl-U brings the
  // text back; Ctrl-O the offered name.
  s.Program().Type("\x19\r");
  ASSERT_TRUE(s.InEditor(""));
  s.Program().Type("\x15");
  ASSERT_TRUE(s.InEditor("DEXYO.LST"));
  s.Program().Type("\x0f");
  ASSERT_TRUE(s.InEditor("DEMO.QRF"));
  s.Program().Type("\x15\r");
  EXPECT_EQ(s.Program().WaitForExit(), 0) << s.Program().Output();
  // The shape in force before the edit is back: the underline of the
  // normal cursor while the run goes on, then the terminal's own.
  EXPECT_TRUE(QrfTest::FileExists(s.Dir() / "DEXYO.LST"));
  EXPECT_EQ(ReadFile(s.Dir() / "DEMO.QRF"), "earlier");
  EXPECT_EQ(s.Vt().CursorShape(), VtScreen(25, 80).CursorShape());
  EXPECT_TRUE(s.TerminalGivenBack());
}

TEST(Editor, CantOpenOffersTheRefusedNameWithItsExtension) {
  Session s({"demo", "nodir/out.lst"});
  ASSERT_TRUE(s.Program().WaitForText(
      "Can't open \"NODIR/OUT.LST\" for output (Bad path or File is ReadOnly)."));
  ASSERT_TRUE(s.InEditor("NODIR/OUT.LST")) << s.Program().Output();
  s.Program().Type("good\r");
  EXPECT_EQ(s.Program().WaitForExit(), 0) << s.Program().Output();
  EXPECT_NE(RowStartingWith(s.Vt(), "Output file : GOOD.LST"), 0);
  EXPECT_TRUE(s.NothingLeftBehind({"GOOD.LST"}));
}

TEST(Editor, EscapeEndsTheRunAndTouchesNothing) {
  Session s;
  ASSERT_TRUE(s.AtPrompt());
  s.Program().Type("nabc\x1b");
  EXPECT_EQ(s.Program().WaitForExit(), 253);
  // The report stands behind the text, where the editing ended.
  EXPECT_NE(RowStartingWith(s.Vt(), "Output Name: abcQRF Error : User Break."), 0)
      << s.Program().Output();
  EXPECT_EQ(ReadFile(s.Dir() / "DEMO.QRF"), "earlier");
  EXPECT_TRUE(s.TerminalGivenBack());
  EXPECT_TRUE(s.NothingLeftBehind());
}

TEST(Editor, EachSpellingOfTheSourceIsRefused) {
  for (const char* name : {"demo.pas", "DEMO.PAS", "./Demo.pas"}) {
    Session s({"demo", name});
    ASSERT_TRUE(s.Program().WaitForText("is the source file.")) << name;
    ASSERT_TRUE(s.Program().WaitForKeyWait());
    s.Program().Type("y\x19x\r");  // y is typed into the field, not an answer
    EXPECT_EQ(s.Program().WaitForExit(), 0) << s.Program().Output();
    EXPECT_EQ(ReadFile(s.Dir() / "demo.pas"), "program Demo;\r\nbegin\r\nend.\r\n") << name;
    EXPECT_TRUE(QrfTest::FileExists(s.Dir() / "X.PAS")) << name;
  }
}

// A terminating signal at the prompt, in the editor and while the listing is
// written: "^C", status 255, the earlier listing untouched, no temporary
// file, the terminal given back.
enum class Phase { Prompt, Editor, Listing };

struct SignalCase {
  int signo;
  Phase phase;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << strsignal(c.signo) << " " << static_cast<int>(c.phase);
}

class BreakSignal : public testing::TestWithParam<SignalCase> {};

// The process id of the qrf run that `sh` started.
pid_t QrfProcess(const ScratchDir& dir) {
  const std::string path = dir / "PID";
  for (int i = 0; i < 500 && ReadFile(path).empty(); ++i) usleep(10000);
  return static_cast<pid_t>(std::atoi(ReadFile(path).c_str()));
}

TEST_P(BreakSignal, EndsTheRunAndKeepsEverything) {
  const SignalCase c = GetParam();
  DemoFolder dir;
  if (c.phase == Phase::Listing) {
    unlink((dir / "demo.pas").c_str());
    ASSERT_EQ(mkfifo((dir / "demo.pas").c_str(), 0644), 0);
  }
  VtScreen vt(25, 80);
  // An inner sh writes its process id, then becomes the run.
  const std::string command =
      "cd '" + dir.Path() +
      "' && stty -g > BEFORE && /bin/sh -c 'echo $$ > PID; exec \"$0\" \"$@\"' '" + QRF_BINARY +
      "' demo" + (c.phase == Phase::Listing ? " new" : "") +
      "; status=$?; stty -g > AFTER; exit $status";
  PtyProgram program(vt, {"/bin/sh", "-c", command});
  int writer = -1;
  if (c.phase == Phase::Listing) {
    // The run waits for its source, inside the listing phase.
    writer = open((dir / "demo.pas").c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ASSERT_TRUE(program.WaitForText("Output file : NEW.QRF"));
  } else {
    ASSERT_TRUE(program.WaitForText("Overwrite ?"));
    ASSERT_TRUE(program.WaitForKeyWait());
    if (c.phase == Phase::Editor) {
      program.Type("nabc");
      ASSERT_TRUE(program.WaitForText("Output Name:[abc"));
      ASSERT_TRUE(program.WaitForKeyWait());
    }
  }
  const pid_t qrf = QrfProcess(dir);
  ASSERT_GT(qrf, 0);
  kill(qrf, c.signo);
  EXPECT_EQ(program.WaitForExit(), 255) << program.Output();
  if (writer >= 0) close(writer);
  EXPECT_NE(program.Output().find("^C"), std::string::npos) << program.Output();
  EXPECT_EQ(ReadFile(dir / "DEMO.QRF"), "earlier");
  EXPECT_EQ(ReadFile(dir / "BEFORE"), ReadFile(dir / "AFTER"));
  std::vector<std::string> left = QrfTest::ListDir(dir.Path());
  EXPECT_EQ(left, (std::vector<std::string>{"AFTER", "BEFORE", "DEMO.QRF", "PID", "demo.pas"}));
  EXPECT_TRUE(vt.CursorVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Phases, BreakSignal,
    testing::Values(SignalCase{SIGINT, Phase::Prompt}, SignalCase{SIGTERM, Phase::Prompt},
                    SignalCase{SIGHUP, Phase::Prompt}, SignalCase{SIGINT, Phase::Editor},
                    SignalCase{SIGTERM, Phase::Editor}, SignalCase{SIGHUP, Phase::Editor},
                    SignalCase{SIGINT, Phase::Listing}, SignalCase{SIGTERM, Phase::Listing},
                    SignalCase{SIGHUP, Phase::Listing}));

TEST(Editor, StoppedAndContinuedItIsDrawnAgainAndEditingGoesOn) {
  DemoFolder dir;
  InDirectory inside(dir.Path());
  VtScreen vt(25, 80);
  PtyProgram shell = QrfTest::InteractiveShell(vt);
  ASSERT_TRUE(
      QrfTest::RunToTheQuestion(shell, std::string("echo $$ > SHELL; ") + QRF_BINARY + " demo"))
      << shell.Output();
  shell.Type("nab");
  ASSERT_TRUE(shell.WaitForText("Output Name:[ab"));
  ASSERT_TRUE(shell.WaitForKeyWait());
  // While a key is awaited Ctrl-Z is a key; a stop comes as a signal.
  ASSERT_EQ(system(("pkill -TSTP -P $(cat '" + dir.Path() + "/SHELL')").c_str()), 0);
  ASSERT_TRUE(shell.WaitForText("Stopped")) << shell.Output();
  shell.Type("fg\r");
  // The screen is drawn again below the shell's lines, the field with it.
  ASSERT_TRUE(shell.WaitUntil([&] {
    const int stopped = RowStartingWith(vt, "[1]+");
    for (int row = vt.Rows(); row > stopped && stopped; --row)
      if (vt.RowText(row) == EditorRow("ab")) return true;
    return false;
  })) << shell.Output();
  ASSERT_TRUE(shell.WaitForKeyWait());
  shell.Type("c\r");
  ASSERT_TRUE(shell.WaitForText("QRF Completed.")) << shell.Output();
  EXPECT_TRUE(QrfTest::FileExists(dir / "ABC.QRF"));
  shell.Type("exit\r");
  shell.WaitForExit();
}

}  // namespace
