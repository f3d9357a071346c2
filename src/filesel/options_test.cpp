// Whole runs with the options of file selection: --yes, and many sources
// (--each, wildcard specifications, --directory) through a pipe.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/run_qrf.h"

namespace {

using QrfTest::FileExists;
using QrfTest::ListDir;
using QrfTest::ReadFile;
using QrfTest::RunQrf;
using QrfTest::ScratchDir;
using QrfTest::WriteFile;

const std::string Banner = "\r\nQRF v.1.0 Ivo Quenbar - TP55 Source Cross Referencer.\r\n";
const std::string ThreeLines = "program Demo;\r\nbegin\r\nend.\r\n";

bool Holds(const std::string& output, const std::string& text) {
  return output.find(text) != std::string::npos;
}

// The log of a run with --yes reads as that of a user who answered Yes.
TEST(Yes, AnswersTheOverwriteQuestionAsTheUserWould) {
  ScratchDir dir;
  WriteFile(dir / "demo.pas", ThreeLines);
  WriteFile(dir / "DEMO.QRF", "old listing");
  const auto run = RunQrf({"--yes", "demo"}, {.directory = dir.Path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, Banner +
                            "Output file \"DEMO.QRF\" exists, Overwrite ? [Y,n,Esc] : Yes\r\n"
                            "Source file : DEMO.PAS\r\n"
                            "Output file : DEMO.QRF\r\n"
                            "Processed: 3 Lines (1 Pages)\r\n"
                            "QRF Completed.\r\n");
  EXPECT_TRUE(Holds(ReadFile(dir / "DEMO.QRF"), "     1 program Demo;\r\n"));
  // Byte for byte the log of the run answered through the pipe.
  const auto answered = RunQrf({"demo"}, {.directory = dir.Path(), .input = "y"});
  EXPECT_EQ(answered.output, run.output);
  // Grouped with other letters, and with no listing there: no question.
  unlink((dir / "DEMO.QRF").c_str());
  const auto fresh = RunQrf({"-y", "demo"}, {.directory = dir.Path()});
  EXPECT_EQ(fresh.status, 0);
  EXPECT_FALSE(Holds(fresh.output, "Overwrite")) << fresh.output;
}

// --yes answers only the question: a listing that would replace the source,
// or one that cannot be created, still goes to the name editor.
TEST(Yes, LeavesEverythingElseToTheUser) {
  ScratchDir dir;
  WriteFile(dir / "demo.pas", ThreeLines);
  struct Case {
    std::vector<std::string> args;
    std::string shown;
  };
  const Case cases[] = {
      {{"-y", "demo", "demo.pas"}, "Output file \"DEMO.PAS\" is the source file.\r\n"},
      {{"-y", "demo", "nowhere/x"}, "Can't open \"NOWHERE/X.QRF\" for output"},
  };
  for (const Case& c : cases) {
    const auto run = RunQrf(c.args, {.directory = dir.Path(), .input = "\x1b"});
    EXPECT_TRUE(Holds(run.output, c.shown)) << run.output;
    EXPECT_TRUE(Holds(run.output, "Output Name:")) << run.output;
    EXPECT_EQ(run.status, 253) << run.output;
  }
  EXPECT_EQ(ReadFile(dir / "demo.pas"), ThreeLines);
}

}  // namespace
