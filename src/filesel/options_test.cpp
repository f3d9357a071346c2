// Whole runs with the options of file selection: --yes, and many sources
// (--each, wildcard specifications, --directory) through a pipe.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/run_qrf.h"

namespace {

using QrfTest::Banner;
using QrfTest::FileExists;
using QrfTest::Holds;
using QrfTest::ListDir;
using QrfTest::ReadFile;
using QrfTest::RunQrf;
using QrfTest::ScratchDir;
using QrfTest::ThreeLines;
using QrfTest::WriteFile;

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

// Many sources, each with the dialogue of a single run between one banner
// and one closing line: one listed, one missing, one whose listing cannot
// be created (a new name typed), one whose listing exists (Yes).
TEST(ManySources, EachRunsTheDialogueOfASingleRun) {
  ScratchDir dir;
  for (const char* name : {"a.pas", "b.pas", "c.pas"}) WriteFile(dir / name, ThreeLines);
  WriteFile(dir / "B.QRF", "read-only");
  chmod((dir / "B.QRF").c_str(), 0444);
  WriteFile(dir / "C.QRF", "old");
  const auto run =
      RunQrf({"-e", "a", "missing", "b.pas", "c"}, {.directory = dir.Path(), .input = "bnew\ry"});
  EXPECT_EQ(run.status, 254);
  EXPECT_EQ(run.output, Banner +
                            "Source file : A.PAS\r\n"
                            "Output file : A.QRF\r\n"
                            "Processed: 3 Lines (1 Pages)\r\n"
                            "QRF Error : File \"MISSING.PAS\" not found.\r\n"
                            "Can't open \"B.QRF\" for output (Bad path or File is ReadOnly).\r\n"
                            "Output Name: bnew\r\n"  // the name typed into the editor, a whole line
                            "Source file : B.PAS\r\n"
                            "Output file : BNEW.QRF\r\n"
                            "Processed: 3 Lines (1 Pages)\r\n"
                            "Output file \"C.QRF\" exists, Overwrite ? [Y,n,Esc] : Yes\r\n"
                            "Source file : C.PAS\r\n"
                            "Output file : C.QRF\r\n"
                            "Processed: 3 Lines (1 Pages)\r\n"
                            "QRF Completed.\r\n");
  EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"A.QRF", "B.QRF", "BNEW.QRF", "C.QRF",
                                                           "a.pas", "b.pas", "c.pas"}));
  EXPECT_EQ(ReadFile(dir / "B.QRF"), "read-only");
  EXPECT_TRUE(Holds(ReadFile(dir / "C.QRF"), "     1 program Demo;"));
}

// Escape at the second question ends the whole run; the listing made before
// stays, the one asked about is untouched. The status is that of the first
// failure.
TEST(ManySources, EscapeEndsTheWholeRun) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{"-e", "a", "b"}, 253},
      {{"-e", "missing", "a", "b"}, 254},
      {{"*"}, 253},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    for (const char* name : {"a.pas", "b.pas"}) WriteFile(dir / name, ThreeLines);
    WriteFile(dir / "A.QRF", "old a");
    WriteFile(dir / "B.QRF", "old b");
    const auto run = RunQrf(c.args, {.directory = dir.Path(), .input = "y\x1b"});
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_TRUE(Holds(run.output,
                      "Output file \"B.QRF\" exists, Overwrite ? [Y,n,Esc] : Escape\r\n"
                      "QRF Error : User Break.\r\n"
                      "QRF Aborted.\r\n"))
        << run.output;
    EXPECT_FALSE(Holds(run.output, "Completed")) << run.output;
    EXPECT_TRUE(Holds(ReadFile(dir / "A.QRF"), "     1 program Demo;"));
    EXPECT_EQ(ReadFile(dir / "B.QRF"), "old b");
  }
}

// A wildcard specification: its files in name order, each listing beside
// its source or in the folder named after it or by --directory.
TEST(ManySources, AWildcardListsItsFilesInNameOrder) {
  struct Case {
    std::vector<std::string> args;
    std::string listingFolder;  // as shown
  };
  const Case cases[] = {
      {{"src/*"}, "SRC/"},
      {{"SRC/?.PAS", "out"}, "OUT/"},
      {{"src/*.pas", "out/"}, "OUT/"},
      {{"-d", "out", "src/*"}, "OUT/"},
      {{"--directory=out", "--each", "src/b.pas", "src/a.pas", "src/c.pas"}, "OUT/"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    mkdir((dir / "src").c_str(), 0755);
    mkdir((dir / "out").c_str(), 0755);
    for (const char* name : {"c.pas", "a.pas", "B.Pas", "notes.txt"})
      WriteFile(dir / ("src/" + std::string(name)), ThreeLines);
    const auto run = RunQrf(c.args, {.directory = dir.Path()});
    EXPECT_EQ(run.status, 0) << run.output;
    std::string expected = Banner;
    // With --each the order is the command line's.
    const bool each = c.args.size() > 3;
    for (const char* base :
         each ? std::vector<const char*>{"B", "A", "C"} : std::vector<const char*>{"A", "B", "C"})
      expected += std::string("Source file : SRC/") + base +
                  ".PAS\r\nOutput file : " + c.listingFolder + base +
                  ".QRF\r\nProcessed: 3 Lines (1 Pages)\r\n";
    expected += "QRF Completed.\r\n";
    EXPECT_EQ(run.output, expected) << testing::PrintToString(c.args);
    const std::string folder = c.listingFolder == "SRC/" ? "src" : "out";
    for (const char* listing : {"/A.QRF", "/B.QRF", "/C.QRF"})
      EXPECT_TRUE(FileExists(dir / (folder + listing))) << testing::PrintToString(c.args);
  }
}

// A pattern that matches nothing is "not found" as a plain name is: alone,
// the run of one missing source as it always was.
TEST(ManySources, APatternThatMatchesNothingIsNotFound) {
  ScratchDir dir;
  WriteFile(dir / "a.pas", ThreeLines);
  const auto alone = RunQrf({"z*"}, {.directory = dir.Path()});
  EXPECT_EQ(alone.status, 254);
  EXPECT_EQ(alone.output, Banner + "QRF Error : File \"Z*.PAS\" not found.\r\nQRF Aborted.\r\n");
  EXPECT_EQ(RunQrf({"z"}, {.directory = dir.Path()}).output,
            Banner + "QRF Error : File \"Z.PAS\" not found.\r\nQRF Aborted.\r\n");
  const auto mixed = RunQrf({"-e", "z*", "a"}, {.directory = dir.Path()});
  EXPECT_EQ(mixed.status, 254);
  EXPECT_EQ(mixed.output, Banner +
                              "QRF Error : File \"Z*.PAS\" not found.\r\n"
                              "Source file : A.PAS\r\n"
                              "Output file : A.QRF\r\n"
                              "Processed: 3 Lines (1 Pages)\r\n"
                              "QRF Completed.\r\n");
}

// A failed write ends the whole run as it ends a single one: the listing
// being made is given up, and no later source is listed.
TEST(ManySources, AFailedWriteEndsTheWholeRun) {
  ScratchDir dir;
  for (const char* name : {"a.pas", "b.pas"}) WriteFile(dir / name, ThreeLines);
  const auto run = RunQrf({"-e", "a", "b"}, {.directory = dir.Path(), .fileSizeLimit = 100});
  EXPECT_EQ(run.status, 252) << run.output;
  EXPECT_TRUE(Holds(run.output,
                    "QRF Error : Write error on \"A.QRF\": File too large.\r\n"
                    "QRF Aborted.\r\n"))
      << run.output;
  EXPECT_FALSE(Holds(run.output, "B.PAS")) << run.output;
  EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"a.pas", "b.pas"}));
}

}  // namespace
