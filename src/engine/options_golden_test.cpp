// Whole listings with options, byte for byte: each folder of tests/options
// holds a source (in.pas, or `source` naming a file of the source tree that
// stands in for it), the options (args, one word to a line), the files they
// name, and the listing the program must write (expected.lst).
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/standard.h"
#include "support/run_qrf.h"

namespace {

using QrfTest::ReadFile;
using QrfTest::RunQrf;
using QrfTest::ScratchDir;

TEST(OptionListing, MatchesEveryGoldenCase) {
  const std::string cases = QrfTest::SourceDir() + "/tests/options";
  const auto names = QrfTest::ListDir(cases);
  ASSERT_FALSE(names.empty()) << cases;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string folder = cases + "/" + name;
    ScratchDir dir;
    for (const std::string& file : QrfTest::ListDir(folder)) {
      if (file == "source") {
        std::string path = ReadFile(folder + "/source");
        while (!path.empty() && path.back() == '\n') path.pop_back();
        QrfTest::WriteFile(dir / "in.pas", ReadFile(QrfTest::SourceDir() + "/" + path));
      } else if (file != "expected.lst" && file != "args") {
        QrfTest::WriteFile(dir / file, ReadFile(folder + "/" + file));
      }
    }
    std::vector<std::string> args;
    std::istringstream words(ReadFile(folder + "/args"));
    for (std::string word; std::getline(words, word);)
      if (!word.empty()) args.push_back(word);
    args.push_back("in.pas");
    args.push_back("out.lst");
    const auto run = RunQrf(args, {.directory = dir.Path()});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadFile(dir / "OUT.LST"), ReadFile(folder + "/expected.lst"));
  }
}

// Megabytes of real Pascal (listed in threads) with lists and the standard
// identifiers left out, against the plain model given the same keys.
TEST(OptionListing, AgreesWithThePlainModelOnRealSources) {
  ScratchDir dir;
  if (std::system("python3 --version > /dev/null 2>&1") != 0 ||
      !QrfTest::WriteRealPascal(dir / "real.pas", 400))
    GTEST_SKIP() << "needs /usr/share/fpcsrc and python3";
  QrfTest::WriteFile(dir / "out.lst", "{ gone }\r\nResult, Self\r\nlongint\r\n");
  QrfTest::WriteFile(dir / "only.lst", "i j k Result Self Count Exit WriteLn Inc Dec p s\r\n");
  struct Case {
    std::vector<std::string> options;
    std::string model;  // the model's options
  };
  std::string standard;
  for (std::string_view ident : Qrf::StandardIdentifiers) standard += std::string(ident) + ",";
  const Case cases[] = {
      {{"-x", "out.lst"}, "--exclude=Result,Self,longint"},
      {{"-so", "only.lst"},
       "--exclude=" + standard + " --only=i,j,k,Result,Self,Count,Exit,WriteLn,Inc,Dec,p,s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model.substr(0, 40));
    const std::string model = "python3 " + QrfTest::SourceDir() + "/tools/reference_listing.py " +
                              c.model + " " + (dir / "real.pas") + " > " + (dir / "model.lst");
    ASSERT_EQ(std::system(model.c_str()), 0);
    std::vector<std::string> args = c.options;
    args.push_back("-y");
    args.push_back("real.pas");
    args.push_back("real.lst");
    const auto run = RunQrf(args, {.directory = dir.Path()});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string listing = ReadFile(dir / "REAL.LST");
    EXPECT_GT(listing.size(), 1000000u);
    EXPECT_TRUE(listing == ReadFile(dir / "model.lst")) << "the listings differ";
  }
}

}  // namespace
