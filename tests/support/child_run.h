// Test support: a run of qrf as a child whose standard
// streams the test holds (pipes it can write keys into and read the console
// from at any time, or descriptors left closed), with its signals at their
// defaults and no core files; and a small file system mounted for a run.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace QrfTest {

struct ChildOptions {
  std::string directory;        // working folder of the run
  std::vector<int> closed;      // of 0, 1, 2: left closed instead of a pipe
  std::vector<int> ignored;     // signals ignored when the run starts (as under nohup)
  long fileSizeLimit = -1;      // RLIMIT_FSIZE in bytes; SIGXFSZ stays at its default
  long addressSpaceLimit = -1;  // RLIMIT_AS in bytes
  int user = -1;                // run as this user and group id (needs root)
};

class ChildRun {
 public:
  // Every wait gives up after this long: it only guards against a hung run.
  static constexpr int Patience = 20000;  // ms

  ChildRun(const std::vector<std::string>& args, const ChildOptions& options);
  ~ChildRun();  // kills the run if it still goes on
  ChildRun(const ChildRun&) = delete;
  ChildRun& operator=(const ChildRun&) = delete;

  pid_t Pid() const { return pid_; }

  // Writes `keys` to the run's standard input; ends that input.
  void Type(std::string_view keys);
  void EndInput();

  // Reads the console until it holds `text`; false when it ended first.
  bool WaitForOutput(std::string_view text);

  // Reads the rest of the console and waits for the end: the status as
  // waitpid gives it, or -1 when the run had to be killed.
  int Wait();

  const std::string& Output() const { return output_; }

 private:
  bool ReadSome(int waitMs);

  pid_t pid_ = -1;
  int input_ = -1, output_fd_ = -1;
  std::string output_;
};

// The exit status of a waitpid status: the code, 128 + the signal number
// when a signal ended the run, -1 when neither.
int ExitCode(int waitStatus);

// Sends `signo`, a signal meant to end the process `pid`. Under
// ThreadSanitizer the signal is sent again every quarter second while the
// process lives (up to ChildRun::Patience): its runtime holds back a signal
// that arrives outside one of its intercepted calls until the next such
// call, and GCC 12's never delivers about one in a few hundred (in a
// dozen-line program with a handler and a poll loop as in qrf). Elsewhere
// the signal is sent once.
void EndBySignal(pid_t pid, int signo);

// The names in `dir` of temporary listings (".NAME.XXXXXX").
std::vector<std::string> TemporaryFiles(const std::string& dir);

// Paths through which the temporary listings being written in `dir` can be
// looked at: those of hidden ones in `dir`, and for a nameless one (made
// with O_TMPFILE) its writer's /proc/PID/fd/N.
std::vector<std::string> TemporaryListings(const std::string& dir);

// Polls until a temporary listing is written in `dir` (the run is in its
// listing phase); false after ChildRun::Patience.
bool WaitForTemporaryListing(const std::string& dir);

// A tmpfs of `options` ("size=64k", "nr_inodes=4") mounted on the folder
// `path` (made if missing) for the object's life. Mounting needs the right to
// mount (root in the initial namespace): Mounted() tells, Why() why not.
class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& path, const std::string& options);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }

 private:
  std::string path_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace QrfTest
