// Whole runs of the program as a user sees them: the console, the exit
// status and the files left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "console/textfile.h"
#include "engine/job.h"
#include "engine/runstate.h"
#include "support/child_run.h"
#include "support/memory_files.h"
#include "support/run_qrf.h"
#include "support/test_listing.h"

namespace {

using QrfTest::FileExists;
using QrfTest::ListDir;
using QrfTest::ReadFile;
using QrfTest::RunQrf;
using QrfTest::ScratchDir;
using QrfTest::WriteFile;

const std::string Banner = "\r\nQRF v.1.0 Ivo Quenbar - TP55 Source Cross Referencer.\r\n";
const std::string ThreeLines =
    "program Demo; (* header *)\r\nvar Count, count2: Integer; { two }\r\n"
    "begin Count := Count + count2; Show(COUNT) end.\r\n";

std::vector<std::string> LinesOf(const std::string& output) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = output.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(output.substr(start, end - start));
  return lines;
}

TEST(Run, ConsoleOfACompleteRun) {
  ScratchDir dir;
  WriteFile(dir / "demo.pas", ThreeLines);
  const auto run = RunQrf({"demo"}, {.directory = dir.Path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, Banner +
                            "Source file : DEMO.PAS\r\n"
                            "Output file : DEMO.QRF\r\n"
                            "Processed: 3 Lines (1 Pages)\r\n"
                            "QRF Completed.\r\n");
  EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"DEMO.QRF", "demo.pas"}));
}

// Progress lines exist to be overwritten in place; a pipe or a log file
// gets whole lines only: the summary as a line of its own.
TEST(Run, APipeGetsWholeLinesOnly) {
  struct Case {
    int lines;
    const char* summary;
  };
  const Case cases[] = {
      {0, "Processed: 0 Lines (0 Pages)"},
      {61, "Processed: 61 Lines (2 Pages)"},
      {5000, "Processed: 5000 Lines (84 Pages)"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    std::string source;
    for (int i = 0; i < c.lines; ++i) source += "x := y;\r\n";
    WriteFile(dir / "src.pas", source);
    const auto run = RunQrf({"src.pas"}, {.directory = dir.Path()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, Banner +
                              "Source file : SRC.PAS\r\n"
                              "Output file : SRC.QRF\r\n" +
                              c.summary + "\r\nQRF Completed.\r\n");
  }
}

TEST(Run, NoArgumentsShowsTheUsageScreen) {
  ScratchDir dir;
  const auto run = RunQrf({}, {.directory = dir.Path()});
  EXPECT_EQ(run.status, 255);
  ASSERT_EQ(run.output.substr(0, Banner.size()), Banner);
  const auto lines = LinesOf(run.output.substr(Banner.size()));
  ASSERT_EQ(lines.size(), 21u) << run.output;
  EXPECT_EQ(lines[0], "QRF Error : Missing Parameters.");
  EXPECT_EQ(lines[1], "Syntax  : QRF [path]infile [[path]outfile]");
  EXPECT_EQ(lines[2], "Default : infile[.pas] -> infile.QRF");
  EXPECT_EQ(lines[3], "");
  for (int i = 4; i < 12; ++i) EXPECT_FALSE(lines[i].empty()) << "note line " << i;
  EXPECT_EQ(lines[12], "");
  EXPECT_FALSE(lines[13].empty());
  EXPECT_FALSE(lines[14].empty());
  EXPECT_EQ(lines[15], "");
  EXPECT_EQ(lines[16], "To-Do (When I'm in the mood) list :");
  EXPECT_EQ(lines[17],
            "  Wildcard file spec"
            "ifications;  Automatic unit/inc.file referencing;");
  EXPECT_EQ(lines[18], "  Pages & Headers;  Printer support;  Exclude/Specify options.");
  EXPECT_EQ(lines[19], "");
  EXPECT_EQ(lines[20], "QRF Aborted.");
  EXPECT_TRUE(ListDir(dir.Path()).empty());
}

TEST(Run, MissingSourceIsReportedAndNothingIsWritten) {
  ScratchDir dir;
  const auto run = RunQrf({"..\\nowhere\\prog"}, {.directory = dir.Path()});
  EXPECT_EQ(run.status, 254);
  EXPECT_EQ(run.output,
            Banner + "QRF Error : File \"..\\NOWHERE\\PROG.PAS\" not found.\r\nQRF Aborted.\r\n");
  EXPECT_TRUE(ListDir(dir.Path()).empty());
}

TEST(Run, AReadOnlySourceIsListed) {
  ScratchDir dir;
  WriteFile(dir / "ro.pas", ThreeLines);
  chmod((dir / "ro.pas").c_str(), 0444);
  const auto run = RunQrf({"ro"}, {.directory = dir.Path()});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(FileExists(dir / "RO.QRF"));
}

TEST(Run, NamesAsANewUserTypesThem) {
  ScratchDir dir;
  mkdir((dir / "sub").c_str(), 0755);
  WriteFile(dir / "demo.pas", ThreeLines);
  WriteFile(dir / "sub/demo.pas", ThreeLines);
  WriteFile(dir / "Prog.Pp", ThreeLines);
  struct Case {
    std::vector<std::string> args;
    std::string listing;
  };
  const Case cases[] = {
      {{"demo"}, "DEMO.QRF"},          {{"sub/demo"}, "sub/DEMO.QRF"},
      {{"sub\\demo"}, "sub/DEMO.QRF"}, {{"demo", "out.txt"}, "OUT.TXT"},
      {{"demo", "sub/"}, "sub/.QRF"},  {{"demo", "listing"}, "LISTING.QRF"},
      {{"prog.pp"}, "PROG.QRF"},       {{"DEMO.PAS", "extra", "args"}, "EXTRA.QRF"},
  };
  for (const Case& c : cases) {
    const auto run = RunQrf(c.args, {.directory = dir.Path()});
    EXPECT_EQ(run.status, 0) << c.listing << "\n" << run.output;
    EXPECT_TRUE(FileExists(dir / c.listing)) << c.listing;
    unlink((dir / c.listing).c_str());
  }
}

TEST(Run, AnExistingListingIsOverwrittenOnlyWhenTheUserSaysSo) {
  ScratchDir dir;
  WriteFile(dir / "demo.pas", ThreeLines);
  struct Case {
    std::string keys;
    int status;
    std::string answer;
    bool replaced;
  };
  const Case cases[] = {
      {"y", 0, "Yes", true},    {"J", 0, "Yes", true},          {"\r", 0, "Yes", true},
      {"xq y", 0, "Yes", true}, {"\x1b", 253, "Escape", false}, {"\x03", 253, "Escape", false},
  };
  for (const Case& c : cases) {
    WriteFile(dir / "DEMO.QRF", "earlier");
    const auto run = RunQrf({"demo"}, {.directory = dir.Path(), .input = c.keys});
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_NE(run.output.find(
                  "Output file \"DEMO.QRF\" exists, Overwrite ? [Y,n,Esc] : " + c.answer + "\r\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(ReadFile(dir / "DEMO.QRF") != "earlier", c.replaced);
    EXPECT_EQ(ListDir(dir.Path()).size(), 2u);
  }
  // After Escape the report follows the prompt's line.
  WriteFile(dir / "DEMO.QRF", "earlier");
  EXPECT_NE(RunQrf({"demo"}, {.directory = dir.Path(), .input = "\x1b"})
                .output.find("Escape\r\nQRF Error : User Break.\r\nQRF Aborted.\r\n"),
            std::string::npos);
}

TEST(Run, AnswersThatNeverComeEndTheRunAsABreak) {
  ScratchDir dir;
  WriteFile(dir / "demo.pas", ThreeLines);
  WriteFile(dir / "DEMO.QRF", "earlier");
  const auto run = RunQrf({"demo"}, {.directory = dir.Path()});
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.output.substr(run.output.size() - 4), "^C\r\n");
  EXPECT_EQ(ReadFile(dir / "DEMO.QRF"), "earlier");
}

std::string ManyLines(int count) {
  std::ostringstream source;
  for (int i = 0; i < count; ++i) source << "Value" << i % 97 << " := Value" << i % 89 << ";\n";
  return source.str();
}

// In one thread (a small source) and in several (the listing's size set at
// once, beyond the limit), and with a limit that the report passes.
TEST(Run, AFailedWriteEndsTheRunAndKeepsTheEarlierListing) {
  struct Case {
    int lines;
    long limit;
  };
  const Case cases[] = {{20000, 100000}, {200000, 100000}, {200000, 6000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    ScratchDir dir;
    WriteFile(dir / "big.pas", ManyLines(c.lines));
    WriteFile(dir / "OUT.QRF", "earlier listing");
    const auto run =
        RunQrf({"big", "out"}, {.directory = dir.Path(), .input = "y", .fileSizeLimit = c.limit});
    EXPECT_EQ(run.status, 252);
    EXPECT_NE(run.output.find("\r\nQRF Error : Write error on \"OUT.QRF\": File too large.\r\n"
                              "QRF Aborted.\r\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(ReadFile(dir / "OUT.QRF"), "earlier listing");
    EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"OUT.QRF", "big.pas"}));
  }
}

// A source large enough for the run in threads: Ctrl-Break ends it as it
// ends the run in one thread.
TEST(Run, CtrlBreakEndsARunInThreads) {
  ScratchDir dir;
  std::string source;
  while (source.size() < (60u << 20)) source += ManyLines(10000);
  WriteFile(dir / "big.pas", source);
  source.clear();
  QrfTest::ChildRun run({"big"}, {.directory = dir.Path()});
  run.EndInput();
  EXPECT_TRUE(QrfTest::WaitForTemporaryListing(dir.Path()))
      << "the temporary listing never appeared";
  QrfTest::EndBySignal(run.Pid(), SIGINT);
  const int status = run.Wait();
  const std::string& output = run.Output();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255) << output;
  EXPECT_EQ(output.substr(output.size() - 4), "^C\r\n");
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"big.pas"});
}

TEST(Run, AFailedReadEndsTheRun) {
  // Reading a process's memory at address 0 fails with an I/O error.
  ScratchDir dir;
  const auto run = RunQrf({"/proc/self/mem.", "out"}, {.directory = dir.Path()});
  EXPECT_EQ(run.status, 252);
  EXPECT_NE(run.output.find("QRF Error : Read error on \"/PROC/SELF/MEM.\": Input/output error."
                            "\r\nQRF Aborted.\r\n"),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(ListDir(dir.Path()).empty());
}

// An address-space limit starves the sanitizers' shadow memory.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(Run, RunningOutOfMemoryIsARunTimeError) {
  ScratchDir dir;
  std::string source;
  for (int i = 0; i < 1500000; ++i) {
    source += 'v';
    source += std::to_string(i);
    source += '\n';
  }
  WriteFile(dir / "many.pas", source);
  WriteFile(dir / "MANY.QRF", "earlier listing");
  const auto run =
      RunQrf({"many"}, {.directory = dir.Path(), .input = "y", .addressSpaceLimit = 96L << 20});
  EXPECT_EQ(run.status, 203) << run.output;
  EXPECT_NE(run.output.find("\r\nRuntime error 203 at "), std::string::npos) << run.output;
  EXPECT_EQ(ReadFile(dir / "MANY.QRF"), "earlier listing");
  EXPECT_EQ(ListDir(dir.Path()).size(), 2u);
}
#endif

struct Signalled {
  int status = 0;  // as waitpid gives it
  std::string output;
  std::vector<std::string> files;  // what the folder holds afterwards
};

// Runs qrf on a source that is a pipe that never ends, so the run is surely
// in its listing phase (its temporary listing exists) when `signo` arrives.
Signalled SignalDuringListing(int signo) {
  Signalled result;
  ScratchDir dir;
  EXPECT_EQ(mkfifo((dir / "pipe.pas").c_str(), 0644), 0);
  QrfTest::ChildRun run({"pipe"}, {.directory = dir.Path()});
  run.EndInput();
  // The writer's end opens once the run opened its source; a run that never
  // does (it could not start) must not hold the test up for ever.
  int writer = -1;
  for (int tries = 0; writer < 0 && tries < 1000; ++tries) {
    writer = open((dir / "pipe.pas").c_str(), O_WRONLY | O_NONBLOCK);
    if (writer < 0) usleep(10000);
  }
  EXPECT_GE(writer, 0) << "the run never opened its source: " << run.Output();
  EXPECT_TRUE(QrfTest::WaitForTemporaryListing(dir.Path()))
      << "the temporary listing never appeared";
  QrfTest::EndBySignal(run.Pid(), signo);
  result.status = run.Wait();
  close(writer);
  result.output = run.Output();
  result.files = ListDir(dir.Path());
  return result;
}

// Ctrl-C, kill, a closed terminal and Ctrl-\ all break the run.
class CtrlBreak : public testing::TestWithParam<int> {};

TEST_P(CtrlBreak, RemovesTheUnfinishedListing) {
  const Signalled run = SignalDuringListing(GetParam());
  EXPECT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 255);
  ASSERT_GE(run.output.size(), 4u);
  EXPECT_EQ(run.output.substr(run.output.size() - 4), "^C\r\n");
  EXPECT_EQ(run.files, std::vector<std::string>{"pipe.pas"});
}

TEST(FatalSignal, RemovesTheUnfinishedListingAndEndsByTheSignal) {
  for (int signo : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    const Signalled run = SignalDuringListing(signo);
    EXPECT_TRUE(WIFSIGNALED(run.status)) << signo;
    EXPECT_EQ(WTERMSIG(run.status), signo);
    EXPECT_EQ(run.files, std::vector<std::string>{"pipe.pas"}) << signo;
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, CtrlBreak, testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT));

}  // namespace

namespace {

// A failing write ends the run at once, whether the listing's buffer fills
// inside a line (a line that never ends) or between lines; the files are
// held in memory, the disk full after a few hundred bytes.
TEST(ListingPhase, AFailedWriteEndsTheRunInsideALineAndBetweenLines) {
  const std::string sources[] = {
      std::string(8 << 20, 'x'),  // one line, no line end
      [] {
        std::string many;
        for (int i = 0; i < 200000; ++i) many += "a := b;\r\n";
        return many;
      }(),
  };
  for (const std::string& source : sources) {
    EXPECT_EXIT(
        {
          QrfTest::MemoryFiles files;
          files.texts["IN.PAS"] = source;
          files.roomLeft = 300;
          QrfTest::UseMemoryFiles(&files);
          QrfTest::CaptureConsole();
          Console::TextOpenRead(Qrf::Source, "IN.PAS");
          Console::TextCreate(Qrf::Listing, "OUT.LST");
          Qrf::ListingPhase();
          std::exit(0);  // not reached: the failure ends the run with its own status
        },
        testing::ExitedWithCode(252), "");
  }
}

}  // namespace
