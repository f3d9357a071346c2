// Whole runs of the negotiation of the listing file, answered through a
// pipe: the overwrite prompt, the name editor, and the names that are never
// accepted.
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

const std::string ThreeLines = "program Demo;\r\nbegin\r\nend.\r\n";

bool Holds(const std::string& output, const std::string& text) {
  return output.find(text) != std::string::npos;
}

TEST(SourceAsListing, IsRefusedHoweverItIsSpelled) {
  ScratchDir dir;
  mkdir((dir / "sub").c_str(), 0755);
  WriteFile(dir / "sub/demo.pas", ThreeLines);
  ASSERT_EQ(symlink("demo.pas", (dir / "sub/alias.lst").c_str()), 0);
  ASSERT_EQ(link((dir / "sub/demo.pas").c_str(), (dir / "sub/hard.lst").c_str()), 0);
  struct Case {
    std::string listingArg, shown;
  };
  const Case cases[] = {
      {"sub/demo.pas", "SUB/DEMO.PAS"},     {"sub/Demo.Pas", "SUB/DEMO.PAS"},
      {"./sub/demo.pas", "./SUB/DEMO.PAS"}, {"sub/../sub/demo.pas", "SUB/../SUB/DEMO.PAS"},
      {"sub\\DEMO.PAS", "SUB\\DEMO.PAS"},   {"sub/alias.lst", "SUB/ALIAS.LST"},
      {"sub/hard.lst", "SUB/HARD.LST"},
  };
  for (const Case& c : cases) {
    // Yes would replace the source; the editor is offered instead, and
    // Escape there ends the run.
    const auto run =
        RunQrf({"sub/demo", c.listingArg}, {.directory = dir.Path(), .input = "y\x1b"});
    EXPECT_TRUE(Holds(run.output, "Output file \"" + c.shown + "\" is the source file.\r\n"))
        << c.listingArg << "\n"
        << run.output;
    EXPECT_FALSE(Holds(run.output, "Overwrite ?")) << run.output;
    EXPECT_EQ(run.status, 253) << c.listingArg << "\n" << run.output;
    EXPECT_EQ(ReadFile(dir / "sub/demo.pas"), ThreeLines) << c.listingArg;
  }
  EXPECT_EQ(ListDir(dir / "sub"), (std::vector<std::string>{"alias.lst", "demo.pas", "hard.lst"}));
}

TEST(SourceAsListing, AReadOnlySourceIsRefusedAsTheSourceToo) {
  ScratchDir dir;
  WriteFile(dir / "ro.pas", ThreeLines);
  chmod((dir / "ro.pas").c_str(), 0444);
  const auto run = RunQrf({"ro", "ro.pas"}, {.directory = dir.Path(), .input = "\x1b"});
  EXPECT_TRUE(Holds(run.output, "Output file \"RO.PAS\" is the source file.\r\n")) << run.output;
  EXPECT_EQ(run.status, 253);
  EXPECT_EQ(ReadFile(dir / "ro.pas"), ThreeLines);
}

}  // namespace
