// Whole runs of the program under the faults a user can meet, one table of
// cases: what the run ends with, what it shows and what it keeps. Whatever
// happens, no source and no earlier listing is lost or half-written, a
// failure is reported with its reason and a status that is not 0, and no
// temporary listing is left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "fault_run.h"
#include "support/run_qrf.h"

namespace {

using QrfTest::ChildOptions;
using QrfTest::ChildRun;
using QrfTest::ListDir;
using QrfTest::ReadFile;
using QrfTest::ScratchDir;
using QrfTest::WriteFile;

using Names = std::vector<std::string>;

const std::string Demo = "program Demo;\r\nbegin end.\r\n";
const std::string DemoListing =
    "     1 program Demo;\r\n     2 begin end.\r\n\r\n\r\n --- Cross Reference listing\r\n\r\n"
    " Demo 1\r\n\r\n --- Produced by QRF v.1.0 Ivo Quenbar\r\n";
const std::string Earlier = "earlier listing";

struct Case {
  const char* name;
  // Prepares the run's folder; the empty text, or why the case cannot run on
  // this machine.
  std::function<std::string(const ScratchDir&)> setUp;
  std::vector<std::string> args;
  ChildOptions options;  // its folder is the scratch folder
  std::string keys;      // typed at once; then the input ends
  int status;            // the exit status, 128 + a signal that ended the run
  std::string console;   // a text the console shows
  // What the folder holds afterwards.
  std::function<void(const ScratchDir&)> kept;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

std::string DemoSource(const ScratchDir& dir) {
  WriteFile(dir / "demo.pas", Demo);
  return {};
}

// The complete listing of demo.pas and nothing else.
void DemoListed(const ScratchDir& dir) {
  EXPECT_EQ(ReadFile(dir / "DEMO.QRF"), DemoListing);
  EXPECT_EQ(ListDir(dir.Path()), (Names{"DEMO.QRF", "demo.pas"}));
}

// clang-format off
const Case Cases[] = {
    // Closed standard streams: the run's files never take their numbers.
    {"ClosedOutput", DemoSource, {"demo"}, {.closed = {1}}, "", 0, "", DemoListed},
    {"ClosedInputAndOutput", DemoSource, {"demo"}, {.closed = {0, 1}}, "", 0, "", DemoListed},
    {"AllStandardStreamsClosed", DemoSource, {"demo"}, {.closed = {0, 1, 2}}, "", 0, "", DemoListed},
    {"ClosedErrorStream", DemoSource, {"demo"}, {.closed = {2}}, "", 0, "QRF Completed.", DemoListed},
};
// clang-format on

class Fault : public testing::TestWithParam<Case> {};

TEST_P(Fault, EndsAsItShouldAndKeepsWhatItShould) {
  const Case& c = GetParam();
  ScratchDir dir;
  const std::string unavailable = c.setUp(dir);
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  ChildOptions options = c.options;
  options.directory = dir.Path();
  ChildRun run(c.args, options);
  run.Type(c.keys);
  run.EndInput();
  EXPECT_EQ(QrfTest::ExitCode(run.Wait()), c.status) << run.Output();
  EXPECT_NE(run.Output().find(c.console), std::string::npos) << run.Output();
  c.kept(dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, Fault, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
