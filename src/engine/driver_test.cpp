// The run as a user sees it: the console of whole runs of the program and
// the files they leave.
#include <gtest/gtest.h>

#include "support/run_qrf.h"

namespace {

using QrfTest::RunQrf;
using QrfTest::ScratchDir;

TEST(Run, NoArgumentsShowsUsage) {
  ScratchDir dir;
  const auto run = RunQrf({}, {.directory = dir.Path()});
  EXPECT_EQ(run.status, 255);
  EXPECT_NE(run.output.find("QRF Error : Missing Parameters.\r\n"), std::string::npos);
  EXPECT_TRUE(QrfTest::ListDir(dir.Path()).empty());
}

}  // namespace
