// Every signal that ends a process by default, sent to a run at its
// overwrite prompt and in its listing phase, on a pipe and under a terminal.
// Ctrl-Break's signals end the run with "^C" and status 255; SIGPIPE and
// SIGXFSZ are ignored and the run goes on; every other one ends the process
// by that signal. However it ends, the earlier listing is as it was, no
// temporary listing is left and the terminal has its settings back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pty_run.h"
#include "support/child_run.h"
#include "support/run_qrf.h"
#include "vt_screen.h"

namespace {

using QrfTest::ReadFile;
using QrfTest::ScratchDir;
using QrfTest::WriteFile;

enum class Outcome { Break, Ignored, Killed };
enum class Phase { Prompt, Listing };
enum class Channel { Pipe, Terminal };

struct SignalRow {
  int signo;
  const char* name;
  Outcome outcome;
};

// clang-format off
const SignalRow Signals[] = {
    {SIGINT, "INT", Outcome::Break},       {SIGTERM, "TERM", Outcome::Break},
    {SIGHUP, "HUP", Outcome::Break},       {SIGQUIT, "QUIT", Outcome::Break},
    {SIGPIPE, "PIPE", Outcome::Ignored},   {SIGXFSZ, "XFSZ", Outcome::Ignored},
    {SIGSEGV, "SEGV", Outcome::Killed},    {SIGBUS, "BUS", Outcome::Killed},
    {SIGILL, "ILL", Outcome::Killed},      {SIGFPE, "FPE", Outcome::Killed},
    {SIGABRT, "ABRT", Outcome::Killed},    {SIGTRAP, "TRAP", Outcome::Killed},
    {SIGSYS, "SYS", Outcome::Killed},      {SIGXCPU, "XCPU", Outcome::Killed},
    {SIGALRM, "ALRM", Outcome::Killed},    {SIGVTALRM, "VTALRM", Outcome::Killed},
    {SIGPROF, "PROF", Outcome::Killed},    {SIGUSR1, "USR1", Outcome::Killed},
    {SIGUSR2, "USR2", Outcome::Killed},    {SIGPOLL, "POLL", Outcome::Killed},
    {SIGSTKFLT, "STKFLT", Outcome::Killed}, {SIGPWR, "PWR", Outcome::Killed},
    {SIGRTMIN, "RTMIN", Outcome::Killed},  {SIGRTMAX, "RTMAX", Outcome::Killed},
};
// clang-format on

// How gtest shows a case's parameters: (SIGINT, the prompt, a pipe).
void PrintTo(const SignalRow& row, std::ostream* os) {
  *os << "SIG" << row.name;
}
void PrintTo(Phase phase, std::ostream* os) {
  *os << (phase == Phase::Prompt ? "the prompt" : "the listing");
}
void PrintTo(Channel channel, std::ostream* os) {
  *os << (channel == Channel::Pipe ? "a pipe" : "a terminal");
}

using SignalCase = std::tuple<SignalRow, Phase, Channel>;

std::string CaseName(const testing::TestParamInfo<SignalCase>& info) {
  const auto& [row, phase, channel] = info.param;
  return std::string(row.name) + (phase == Phase::Prompt ? "AtThePrompt" : "WhileListing") +
         (channel == Channel::Pipe ? "OnAPipe" : "OnATerminal");
}

const std::string Earlier = "earlier listing";
const std::string Prompt = "Output file \"DEMO.QRF\" exists, Overwrite ? [Y,n,Esc] : ";

// A run of `qrf demo` in a scratch folder holding the source demo.pas (a
// FIFO for the listing phase, so that the run waits there for its lines) and
// an earlier DEMO.QRF; on a terminal through sh, which takes the terminal's
// settings before and after it (stty -g into BEFORE and AFTER).
class SignalledRun {
 public:
  SignalledRun(Phase phase, Channel channel, const std::vector<int>& ignored = {})
      : phase_(phase), channel_(channel) {
    chmod(dir_.Path().c_str(), 0755);
    WriteFile(dir_ / "DEMO.QRF", Earlier);
    if (phase == Phase::Listing)
      EXPECT_EQ(mkfifo((dir_ / "demo.pas").c_str(), 0644), 0);
    else
      WriteFile(dir_ / "demo.pas", "x\r\n");
    if (channel == Channel::Pipe) {
      piped_ = std::make_unique<QrfTest::ChildRun>(
          std::vector<std::string>{"demo"},
          QrfTest::ChildOptions{.directory = dir_.Path(), .ignored = ignored});
    } else {
      // An inner sh writes its process id, then becomes the run.
      const std::string command = "cd '" + dir_.Path() +
                                  "' && ulimit -c 0 && stty -g > BEFORE && /bin/sh -c 'echo $$ > "
                                  "PID; exec \"$0\" \"$@\"' '" +
                                  QrfTest::BinaryPath() +
                                  "' demo; status=$?; stty -g > AFTER; exit $status";
      terminal_ = std::make_unique<QrfTest::PtyProgram>(
          vt_, std::vector<std::string>{"/bin/sh", "-c", command});
    }
  }

  ~SignalledRun() {
    if (writer_ >= 0) close(writer_);
  }

  // Takes the run to its phase: the prompt waiting for a key, or the
  // listing begun and waiting for the source's lines.
  bool ReachPhase() {
    if (phase_ == Phase::Listing) {
      // Opened for reading and writing, the FIFO has its writer at once and
      // never misses it: the source goes on until the test ends it.
      writer_ = open((dir_ / "demo.pas").c_str(), O_RDWR);
      if (writer_ < 0) return false;
    }
    if (!AtPrompt()) return false;
    if (phase_ == Phase::Prompt) return true;
    Type("y");
    return QrfTest::WaitForTemporaryListing(dir_.Path());
  }

  // Sends a signal that the run ignores.
  void Signal(int signo) { kill(RunPid(), signo); }

  // Sends a signal that ends the run.
  void EndBySignal(int signo) { QrfTest::EndBySignal(RunPid(), signo); }

  // Lets the run go on to its end: the answer, or the source's last line.
  void GoOn() {
    if (phase_ == Phase::Prompt) {
      Type("y");
      return;
    }
    EXPECT_EQ(write(writer_, "x\r\n", 3), 3);
    close(writer_);
    writer_ = -1;
  }

  // The run's exit status (128 + the signal that ended it).
  int Wait() {
    if (writer_ >= 0) close(writer_);
    writer_ = -1;
    if (channel_ == Channel::Terminal) return terminal_->WaitForExit();
    const int status = piped_->Wait();
    // On a pipe the end by a signal can be told from an exit with 128 + it.
    return QrfTest::ExitCode(status);
  }

  const std::string& Output() const {
    return channel_ == Channel::Pipe ? piped_->Output() : terminal_->Output();
  }

  // What the folder holds besides the shell's files.
  std::vector<std::string> Left() const {
    std::vector<std::string> left;
    for (const std::string& name : QrfTest::ListDir(dir_.Path()))
      if (name != "BEFORE" && name != "AFTER" && name != "PID") left.push_back(name);
    return left;
  }

  const ScratchDir& Dir() const { return dir_; }
  Channel OnChannel() const { return channel_; }
  QrfTest::VtScreen& Vt() { return vt_; }

 private:
  pid_t RunPid() const {
    if (channel_ == Channel::Pipe) return piped_->Pid();
    return static_cast<pid_t>(std::atoi(ReadFile(dir_ / "PID").c_str()));
  }

  bool AtPrompt() {
    if (channel_ == Channel::Pipe) return piped_->WaitForOutput(Prompt);
    return terminal_->WaitForText(Prompt.substr(0, Prompt.size() - 1)) &&
           terminal_->WaitForKeyWait();
  }

  void Type(std::string_view keys) {
    if (channel_ == Channel::Pipe)
      piped_->Type(keys);
    else
      terminal_->Type(keys);
  }

  Phase phase_;
  Channel channel_;
  ScratchDir dir_;
  QrfTest::VtScreen vt_{25, 80};
  std::unique_ptr<QrfTest::ChildRun> piped_;
  std::unique_ptr<QrfTest::PtyProgram> terminal_;
  int writer_ = -1;
};

class EverySignal : public testing::TestWithParam<SignalCase> {};

TEST_P(EverySignal, EndsTheRunAsItsKindDemandsAndKeepsEverything) {
  const auto& [row, phase, channel] = GetParam();
  SignalledRun run(phase, channel);
  ASSERT_TRUE(run.ReachPhase()) << run.Output();
  if (row.outcome == Outcome::Ignored) {
    run.Signal(row.signo);
    run.GoOn();
  } else {
    run.EndBySignal(row.signo);
  }
  const int status = run.Wait();
  switch (row.outcome) {
    case Outcome::Break:
      EXPECT_EQ(status, 255) << run.Output();
      EXPECT_NE(run.Output().find("^C"), std::string::npos) << run.Output();
      break;
    case Outcome::Ignored:
      EXPECT_EQ(status, 0) << run.Output();
      EXPECT_NE(run.Output().find("QRF Completed."), std::string::npos) << run.Output();
      break;
    case Outcome::Killed:
      EXPECT_EQ(status, 128 + row.signo) << run.Output();
      break;
  }
  const std::string listing = ReadFile(run.Dir() / "DEMO.QRF");
  if (row.outcome == Outcome::Ignored)
    EXPECT_EQ(listing.rfind("     1 x\r\n", 0), 0u) << listing;
  else
    EXPECT_EQ(listing, Earlier);
  EXPECT_EQ(run.Left(), (std::vector<std::string>{"DEMO.QRF", "demo.pas"}));
  if (channel == Channel::Terminal) {
    EXPECT_EQ(ReadFile(run.Dir() / "BEFORE"), ReadFile(run.Dir() / "AFTER"));
    EXPECT_FALSE(ReadFile(run.Dir() / "BEFORE").empty());
    EXPECT_TRUE(run.Vt().CursorVisible());
    EXPECT_TRUE(run.Vt().ProbeAutowrap());
  }
}

// A signal ignored when the run starts (nohup, a script's background job)
// stays ignored: the run goes on to its end.
TEST(IgnoredSignal, StaysIgnored) {
  for (int signo : {SIGHUP, SIGINT, SIGUSR1, SIGALRM}) {
    SignalledRun run(Phase::Listing, Channel::Pipe, {signo});
    ASSERT_TRUE(run.ReachPhase()) << run.Output();
    run.Signal(signo);
    run.GoOn();
    EXPECT_EQ(run.Wait(), 0) << signo << run.Output();
    EXPECT_EQ(ReadFile(run.Dir() / "DEMO.QRF").rfind("     1 x\r\n", 0), 0u) << signo;
    EXPECT_EQ(run.Left(), (std::vector<std::string>{"DEMO.QRF", "demo.pas"})) << signo;
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, EverySignal,
                         testing::Combine(testing::ValuesIn(Signals),
                                          testing::Values(Phase::Prompt, Phase::Listing),
                                          testing::Values(Channel::Pipe, Channel::Terminal)),
                         CaseName);

}  // namespace
