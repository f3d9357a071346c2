// Whole programs, byte for byte: each folder of tests/program holds the
// files of a program (in folders of their own where the case needs them),
// or a file `from` naming a folder of the source tree that holds them,
// the command line (args, one word to a line), and what the run must give:
// the listing OUT.LST (expected.lst; without it, no listing may be left),
// the exit status (status; 0 without it) and the console's output (output,
// when the case checks it); a file expected-NAME is the listing NAME of a
// run of many sources. The date and time in the page headers of
// --pages are the run's own: they read as "<STAMP>" in both listings.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/golden_cases.h"
#include "support/run_qrf.h"

namespace {

using QrfTest::ReadFile;
using QrfTest::RunQrf;
using QrfTest::ScratchDir;

std::vector<std::string> ProgramCases() {
  return QrfTest::CaseFolders(QRF_PROGRAM_CASES);
}

std::string CaseFolder(const std::string& name) {
  return QrfTest::SourceDir() + "/tests/program/" + name;
}

// The stamp behind "Page N" on every header line (the first line and each
// behind a form feed) as "<STAMP>".
std::string WithoutStamps(const std::string& listing) {
  static const std::regex header("(^|\f)([^\r\n]*Page [0-9]+  )[^\r\n]*");
  return std::regex_replace(listing, header, "$1$2<STAMP>");
}

TEST(ProgramListing, RunsEveryCase) {
  const auto names = QrfTest::ListDir(QrfTest::SourceDir() + "/tests/program");
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(ProgramCases(), names) << "a case folder came or went since the build";
}

class ProgramCase : public testing::TestWithParam<std::string> {};

TEST_P(ProgramCase, MatchesItsExpectedRun) {
  namespace fs = std::filesystem;
  const std::string folder = CaseFolder(GetParam());
  const std::vector<std::string> own = {"args", "expected.lst", "status", "output", "from"};
  ScratchDir dir;
  if (QrfTest::FileExists(folder + "/from")) {
    std::string from = ReadFile(folder + "/from");
    while (!from.empty() && from.back() == '\n') from.pop_back();
    fs::copy(QrfTest::SourceDir() + "/" + from, dir.Path(), fs::copy_options::recursive);
  }
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (std::find(own.begin(), own.end(), name) != own.end() || name.rfind("expected-", 0) == 0)
      continue;
    fs::copy(entry.path(), fs::path(dir.Path()) / name, fs::copy_options::recursive);
  }
  std::vector<std::string> args;
  std::istringstream words(ReadFile(folder + "/args"));
  for (std::string word; std::getline(words, word);)
    if (!word.empty()) args.push_back(word);
  const auto before = QrfTest::ListDir(dir.Path());
  const auto run = RunQrf(args, {.directory = dir.Path()});
  const int status =
      QrfTest::FileExists(folder + "/status") ? std::stoi(ReadFile(folder + "/status")) : 0;
  EXPECT_EQ(run.status, status) << run.output;
  if (QrfTest::FileExists(folder + "/output")) {
    EXPECT_EQ(run.output, ReadFile(folder + "/output"));
  }
  bool many = false;
  for (const std::string& name : QrfTest::ListDir(folder)) {
    if (name.rfind("expected-", 0) != 0) continue;
    many = true;
    EXPECT_EQ(WithoutStamps(ReadFile(dir / name.substr(9))), ReadFile(folder + "/" + name)) << name;
  }
  if (many) return;
  if (QrfTest::FileExists(folder + "/expected.lst")) {
    EXPECT_EQ(WithoutStamps(ReadFile(dir / "OUT.LST")), ReadFile(folder + "/expected.lst"));
  } else {
    // No listing, and nothing half-written either.
    EXPECT_EQ(QrfTest::ListDir(dir.Path()), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Golden, ProgramCase, testing::ValuesIn(ProgramCases()),
                         QrfTest::CaseTestName);

}  // namespace

namespace {

// The README's worked example shows the listing the program writes.
TEST(ProgramListing, TheReadmeShowsTheWorkedExamplesWholeListing) {
  std::string listing = QrfTest::ReadFile(CaseFolder("worked-example") + "/expected.lst");
  std::string plain;
  for (char c : listing)
    if (c != '\r') plain += c;
  EXPECT_NE(QrfTest::ReadFile(QrfTest::SourceDir() + "/README.md").find(plain), std::string::npos);
}

}  // namespace
