// Whole listings with options, byte for byte: each folder of tests/options
// holds a source (in.pas, or `source` naming a file of the source tree that
// stands in for it), the options (args, one word to a line), the files they
// name, and the listing the program must write (expected.lst).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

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

}  // namespace
