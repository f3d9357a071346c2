// A whole program on a terminal: the units left out are named on lines of
// their own over the progress line, and an include that fails ends the run
// with its message on a line of its own, the terminal given back.
#include <gtest/gtest.h>

#include <string>

#include "pty_run.h"
#include "support/run_qrf.h"
#include "vt_screen.h"

namespace {

using QrfTest::InDirectory;
using QrfTest::PtyProgram;
using QrfTest::ScratchDir;
using QrfTest::VtScreen;
using QrfTest::WriteFile;

bool HasRow(const VtScreen& vt, const std::string& text) {
  for (int row = 1; row <= vt.Rows(); ++row)
    if (vt.RowText(row) == text) return true;
  return false;
}

// Enough lines for the progress line to be shown on several pages before
// the units are looked up.
std::string LongProgram(const std::string& head) {
  std::string text = head;
  for (int i = 0; i < 300; ++i) text += "  Count := Count + 1;\r\n";
  return text + "end.\r\n";
}

TEST(ProgramOnATerminal, UnitsLeftOutAreNamedOnLinesOfTheirOwn) {
  ScratchDir dir;
  WriteFile(dir / "main.pas",
            LongProgram("program Main;\r\nuses Crt, Missing, Tools;\r\nvar Count: Integer;\r\n"
                        "begin\r\n"));
  WriteFile(dir / "tools.pas", "unit Tools;\r\ninterface\r\nimplementation\r\nend.\r\n");
  InDirectory inside(dir.Path());
  VtScreen vt(25, 80);
  PtyProgram program(vt, {QRF_BINARY, "-u", "main"});
  EXPECT_EQ(program.WaitForExit(), 0) << program.Output();
  EXPECT_TRUE(HasRow(vt, "Unit left out: Crt (standard)")) << program.Output();
  EXPECT_TRUE(HasRow(vt, "Unit left out: Missing (not found)")) << program.Output();
  EXPECT_TRUE(HasRow(vt, "Processed: 309 Lines (6 Pages)")) << program.Output();
  EXPECT_TRUE(HasRow(vt, "QRF Completed."));
}

TEST(ProgramOnATerminal, AnIncludeNotFoundEndsTheRunOnALineOfItsOwn) {
  ScratchDir dir;
  WriteFile(dir / "main.pas",
            LongProgram("program Main;\r\n{$I first.inc}\r\n") + "{$I lost.inc}\r\n");
  WriteFile(dir / "first.inc", LongProgram("begin\r\n"));
  InDirectory inside(dir.Path());
  VtScreen vt(25, 80);
  PtyProgram program(vt, {QRF_BINARY, "-i", "main"});
  EXPECT_EQ(program.WaitForExit(), 254) << program.Output();
  EXPECT_TRUE(
      HasRow(vt, "QRF Error : Include file \"LOST.INC\" not found (\"MAIN.PAS\" line 304)."))
      << program.Output();
  EXPECT_TRUE(HasRow(vt, "QRF Aborted."));
  EXPECT_FALSE(QrfTest::FileExists(dir / "MAIN.QRF"));
}

}  // namespace
