// Whole listings, byte for byte: each folder of tests/listing holds a source
// (in.pas) and the listing the program must write for it (expected.lst).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/golden_cases.h"
#include "support/plain_listing.h"
#include "support/run_qrf.h"

namespace {

using QrfTest::ReadFile;
using QrfTest::RunQrf;
using QrfTest::ScratchDir;

std::vector<std::string> GoldenCases() {
  return QrfTest::CaseFolders(QRF_LISTING_CASES);
}

std::string CaseFile(const std::string& name, const char* file) {
  return QrfTest::SourceDir() + "/tests/listing/" + name + "/" + file;
}

TEST(Listing, RunsEveryGoldenCase) {
  const std::string cases = QrfTest::SourceDir() + "/tests/listing";
  const auto names = QrfTest::ListDir(cases);
  ASSERT_FALSE(names.empty()) << cases;
  EXPECT_EQ(GoldenCases(), names) << "a case folder came or went since the build";
}

class ListingCase : public testing::TestWithParam<std::string> {};

TEST_P(ListingCase, MatchesItsExpectedListing) {
  ScratchDir dir;
  QrfTest::WriteFile(dir / "in.pas", ReadFile(CaseFile(GetParam(), "in.pas")));
  const auto run = RunQrf({"in.pas", "out.lst"}, {.directory = dir.Path()});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ReadFile(dir / "OUT.LST"), ReadFile(CaseFile(GetParam(), "expected.lst")));
}

// The plain model that the engine's fuzzer checks against gives every
// golden listing too.
TEST_P(ListingCase, PlainModelMatchesItsExpectedListing) {
  EXPECT_EQ(QrfTest::ListPlainly(ReadFile(CaseFile(GetParam(), "in.pas"))).text,
            ReadFile(CaseFile(GetParam(), "expected.lst")));
}

INSTANTIATE_TEST_SUITE_P(Golden, ListingCase, testing::ValuesIn(GoldenCases()),
                         QrfTest::CaseTestName);

// Real Pascal, several megabytes of it, against a plain model of the listing
// rules written independently of the program (tools/reference_listing.py).
TEST(Listing, AgreesWithThePlainModelOnRealSources) {
  const char* sources = "/usr/share/fpcsrc";
  if (!QrfTest::FileExists(sources) || std::system("python3 --version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs " << sources << " and python3";
  ScratchDir dir;
  const std::string concat = "find " + std::string(sources) +
                             " -name '*.pp' | sort | head -400 | xargs cat > " + (dir / "real.pas");
  ASSERT_EQ(std::system(concat.c_str()), 0);
  const std::string model = "python3 " + QrfTest::SourceDir() + "/tools/reference_listing.py " +
                            (dir / "real.pas") + " > " + (dir / "model.lst");
  ASSERT_EQ(std::system(model.c_str()), 0);
  const auto run = RunQrf({"real.pas", "real.lst"}, {.directory = dir.Path()});
  ASSERT_EQ(run.status, 0);
  const std::string listing = ReadFile(dir / "REAL.LST");
  EXPECT_GT(listing.size(), 1000000u);
  EXPECT_TRUE(listing == ReadFile(dir / "model.lst")) << "the listings differ";
}

}  // namespace
