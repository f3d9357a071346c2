// Many sources in one run as a user meets them in a terminal: one banner,
// the dialogue of a single run for each source, the reports of those that
// fail, and Escape at a later question ending the whole run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "pty_run.h"
#include "session.h"
#include "support/run_qrf.h"
#include "vt_screen.h"

namespace {

using QrfTest::HasRow;
using QrfTest::InDirectory;
using QrfTest::PtyProgram;
using QrfTest::ReadFile;
using QrfTest::ScratchDir;
using QrfTest::ThreeLines;
using QrfTest::VtScreen;
using QrfTest::WriteFile;

int RowsStartingWith(const VtScreen& vt, const std::string& text) {
  int rows = 0;
  for (int row = 1; row <= vt.Rows(); ++row)
    if (vt.RowText(row).rfind(text, 0) == 0) ++rows;
  return rows;
}

// a is listed; "missing" is not there; b's listing is read-only (a new name
// is typed); c's listing exists (Yes); d's listing exists (Escape).
TEST(ManySourcesOnATerminal, AMixOfSourcesEndsAtTheEscapeOfTheSecondQuestion) {
  ScratchDir dir;
  for (const char* name : {"a.pas", "b.pas", "c.pas", "d.pas"}) WriteFile(dir / name, ThreeLines);
  WriteFile(dir / "B.QRF", "read-only");
  chmod((dir / "B.QRF").c_str(), 0444);
  WriteFile(dir / "C.QRF", "old c");
  WriteFile(dir / "D.QRF", "old d");
  InDirectory inside(dir.Path());
  VtScreen vt(25, 80);
  PtyProgram program(vt, {QRF_BINARY, "-e", "a", "missing", "b", "c", "d"});

  ASSERT_TRUE(program.WaitForText("Output Name:[B.QRF")) << program.Output();
  ASSERT_TRUE(program.WaitForKeyWait());
  program.Type("bnew\r");
  ASSERT_TRUE(program.WaitForText("Output file \"C.QRF\" exists, Overwrite ? [Y,n,Esc] :"));
  ASSERT_TRUE(program.WaitForKeyWait());
  program.Type("y");
  ASSERT_TRUE(program.WaitForText("Output file \"D.QRF\" exists, Overwrite ? [Y,n,Esc] :"));
  ASSERT_TRUE(program.WaitForKeyWait());
  program.Type("\x1b");
  // The status of the first failure: the missing source.
  EXPECT_EQ(program.WaitForExit(), 254);

  EXPECT_EQ(RowsStartingWith(vt, "QRF v.1.0 Ivo Quenbar"), 1);
  EXPECT_TRUE(HasRow(vt, "QRF Error : File \"MISSING.PAS\" not found.")) << program.Output();
  EXPECT_TRUE(HasRow(vt, "Output file : BNEW.QRF"));
  EXPECT_TRUE(HasRow(vt, "Output file \"C.QRF\" exists, Overwrite ? [Y,n,Esc] : Yes"));
  EXPECT_TRUE(HasRow(vt, "Output file \"D.QRF\" exists, Overwrite ? [Y,n,Esc] : Escape"));
  EXPECT_EQ(RowsStartingWith(vt, "Processed: 3 Lines (1 Pages)"), 3);
  EXPECT_TRUE(HasRow(vt, "QRF Aborted."));
  EXPECT_EQ(RowsStartingWith(vt, "QRF Completed."), 0);
  EXPECT_NE(ReadFile(dir / "A.QRF").find("     1 program Demo;"), std::string::npos);
  EXPECT_NE(ReadFile(dir / "BNEW.QRF").find("     1 program Demo;"), std::string::npos);
  EXPECT_NE(ReadFile(dir / "C.QRF").find("     1 program Demo;"), std::string::npos);
  EXPECT_EQ(ReadFile(dir / "B.QRF"), "read-only");
  EXPECT_EQ(ReadFile(dir / "D.QRF"), "old d");
}

// With --yes the question is shown answered, without a tone and without a
// key wait.
TEST(ManySourcesOnATerminal, YesAnswersEveryQuestionWithoutATone) {
  ScratchDir dir;
  for (const char* name : {"a.pas", "b.pas"}) WriteFile(dir / name, ThreeLines);
  WriteFile(dir / "A.QRF", "old a");
  WriteFile(dir / "B.QRF", "old b");
  InDirectory inside(dir.Path());
  VtScreen vt(25, 80);
  PtyProgram program(vt, {QRF_BINARY, "--yes", "*.pas"});
  EXPECT_EQ(program.WaitForExit(), 0);
  EXPECT_TRUE(HasRow(vt, "Output file \"A.QRF\" exists, Overwrite ? [Y,n,Esc] : Yes"))
      << program.Output();
  EXPECT_TRUE(HasRow(vt, "Output file \"B.QRF\" exists, Overwrite ? [Y,n,Esc] : Yes"));
  EXPECT_TRUE(HasRow(vt, "QRF Completed."));
  EXPECT_EQ(vt.Bells(), 0);
}

}  // namespace
