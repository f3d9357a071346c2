// --print: the finished listing handed to the print spooler ("lp" on PATH),
// here a fake one that records its arguments and its input, or fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/run_qrf.h"

namespace {

using QrfTest::Banner;
using QrfTest::FileExists;
using QrfTest::ReadFile;
using QrfTest::RunQrf;
using QrfTest::ScratchDir;
using QrfTest::WriteFile;

const std::string ThreeLines = "program Demo;\r\nbegin\r\nend.\r\n";

// A folder with a demo source and a bin/ folder holding an "lp" of `script`.
struct PrintSetup {
  explicit PrintSetup(const std::string& script) {
    WriteFile(dir / "demo.pas", ThreeLines);
    mkdir((dir / "bin").c_str(), 0755);
    WriteFile(dir / "bin/lp", "#!/bin/sh\n" + script);
    chmod((dir / "bin/lp").c_str(), 0755);
  }
  QrfTest::RunResult Run(const std::vector<std::string>& args) {
    // The fake before the system's own tools (which hold no lp here).
    return RunQrf(args, {.directory = dir.Path(), .path = dir / "bin" + ":/usr/bin:/bin"});
  }
  ScratchDir dir;
};

// Records each argument on a line of its own, and the input.
const std::string RecordingSpooler =
    "here=$(dirname \"$0\")\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$here/args\"\n"
    "cat > \"$here/input\"\n"
    "echo 'request id is fake-1 (1 file(s))'\n";

TEST(Print, HandsTheFinishedListingToTheSpooler) {
  struct Case {
    std::vector<std::string> args;
    std::string spoolerArgs;
    std::string shown;
  };
  const Case cases[] = {
      {{"-P", "demo"}, "", "Printed     : DEMO.QRF\r\n"},
      {{"--print", "demo"}, "", "Printed     : DEMO.QRF\r\n"},
      {{"-Plaser", "demo"}, "-d\nlaser\n", "Printed     : DEMO.QRF on laser\r\n"},
      {{"--print=Office 2", "demo"}, "-d\nOffice 2\n", "Printed     : DEMO.QRF on Office 2\r\n"},
      // Passed as one argument, never through a shell.
      {{"--print=x;touch pwned", "demo"},
       "-d\nx;touch pwned\n",
       "Printed     : DEMO.QRF on x;touch pwned\r\n"},
  };
  for (const Case& c : cases) {
    PrintSetup setup(RecordingSpooler);
    const auto run = setup.Run(c.args);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, Banner +
                              "Source file : DEMO.PAS\r\n"
                              "Output file : DEMO.QRF\r\n"
                              "Processed: 3 Lines (1 Pages)\r\n"
                              "request id is fake-1 (1 file(s))\r\n" +
                              c.shown + "QRF Completed.\r\n");
    EXPECT_EQ(ReadFile(setup.dir / "bin/args"), c.spoolerArgs);
    const std::string listing = ReadFile(setup.dir / "DEMO.QRF");
    EXPECT_EQ(ReadFile(setup.dir / "bin/input"), listing);
    EXPECT_NE(listing.find("     1 program Demo;"), std::string::npos);
    EXPECT_FALSE(FileExists(setup.dir / "pwned"));
  }
}

// A spooler that fails or is missing is reported with its reason; the
// listing stays and the status says so.
TEST(Print, AFailingOrMissingSpoolerIsReportedAndTheListingKept) {
  struct Case {
    std::string script;  // empty: no lp at all
    std::string shown;
  };
  const Case cases[] = {
      {"cat > /dev/null\necho 'lp: The printer or class does not exist.' >&2\nexit 3\n",
       "lp: The printer or class does not exist.\r\n"
       "QRF Error : Can't print \"DEMO.QRF\": lp ended with status 3.\r\n"},
      {"kill -9 $$\n", "QRF Error : Can't print \"DEMO.QRF\": lp was ended by signal 9.\r\n"},
      {"", "QRF Error : Can't print \"DEMO.QRF\": lp: No such file or directory.\r\n"},
  };
  for (const Case& c : cases) {
    PrintSetup setup(c.script);
    if (c.script.empty()) unlink((setup.dir / "bin/lp").c_str());
    const auto run = setup.Run({"-P", "demo"});
    EXPECT_EQ(run.status, 249) << run.output;
    EXPECT_EQ(run.output, Banner +
                              "Source file : DEMO.PAS\r\n"
                              "Output file : DEMO.QRF\r\n"
                              "Processed: 3 Lines (1 Pages)\r\n" +
                              c.shown + "QRF Completed.\r\n");
    EXPECT_NE(ReadFile(setup.dir / "DEMO.QRF").find("     1 program Demo;"), std::string::npos);
  }
}

// With many sources each listing is printed when it is complete; a failure
// to print does not stop the run, and the status is the first failure's.
TEST(Print, EachOfManyListingsIsPrinted) {
  PrintSetup setup(
      "here=$(dirname \"$0\")\n"
      "cat >> \"$here/input\"\n"
      "[ \"$(cat \"$here/count\" 2>/dev/null)\" = 1 ] && exit 1\n"
      "echo 1 > \"$here/count\"\n");
  WriteFile(setup.dir / "other.pas", "program Other;\r\n");
  const auto run = setup.Run({"-eP", "missing", "demo", "other"});
  EXPECT_EQ(run.status, 254) << run.output;
  EXPECT_EQ(run.output, Banner +
                            "QRF Error : File \"MISSING.PAS\" not found.\r\n"
                            "Source file : DEMO.PAS\r\n"
                            "Output file : DEMO.QRF\r\n"
                            "Processed: 3 Lines (1 Pages)\r\n"
                            "Printed     : DEMO.QRF\r\n"
                            "Source file : OTHER.PAS\r\n"
                            "Output file : OTHER.QRF\r\n"
                            "Processed: 1 Lines (1 Pages)\r\n"
                            "QRF Error : Can't print \"OTHER.QRF\": lp ended with status 1.\r\n"
                            "QRF Completed.\r\n");
  EXPECT_EQ(ReadFile(setup.dir / "bin/input"),
            ReadFile(setup.dir / "DEMO.QRF") + ReadFile(setup.dir / "OTHER.QRF"));
}

// A listing written in place to a device is no file to print.
TEST(Print, AListingThatIsNoRegularFileIsNotPrinted) {
  PrintSetup setup(RecordingSpooler);
  const auto run = setup.Run({"-yP", "demo", "/dev/null."});
  EXPECT_EQ(run.status, 249) << run.output;
  EXPECT_NE(run.output.find("QRF Error : Can't print \"/DEV/NULL.\": the listing is not a regular "
                            "file.\r\nQRF Completed.\r\n"),
            std::string::npos)
      << run.output;
  EXPECT_FALSE(FileExists(setup.dir / "bin/args"));
}

}  // namespace
