/*
 * Runs the binary as a child between two pipes: what a test types goes down one, and what the
 * child prints gathers in `output_`. Standard error is not redirected. Both waits draw output
 * through `ReadSome`, so text read by one call stays visible to later ones. A descriptor or
 * process id of -1 means that part is finished, and the calls and the destructor rely on that. The
 * helpers below look at processes and temporary files from outside, through signals and /proc.
 */
#include "support/child_run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "support/run_qrf.h"

namespace QrfTest {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point Deadline() {
  return Clock::now() + std::chrono::milliseconds(ChildRun::Patience);
}

// A negative value keeps the inherited limit, while 0 is a real limit. Soft and hard limits are
// set together, so an unprivileged child cannot raise its own again.
void SetLimit(int resource, long bytes) {
  if (bytes < 0) return;
  const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  setrlimit(resource, &limit);
}

// In the child: every signal at its default action and none blocked,
// whatever the test process inherited (nohup, an ignored SIGPIPE).
void DefaultSignals() {
  // Ignored signals and the blocked mask survive exec, so both are reset here. The calls for
  // SIGKILL and SIGSTOP fail without effect.
  for (int signo = 1; signo < NSIG; ++signo) signal(signo, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

bool Closed(const ChildOptions& options, int fd) {
  for (int c : options.closed)
    if (c == fd) return true;
  return false;
}

}  // namespace

ChildRun::ChildRun(const std::vector<std::string>& args, const ChildOptions& options) {
  int in[2], out[2];
  // Close-on-exec keeps the original pipe ends out of the new program. If it held the write end of
  // its own input, it would never see that input end. The `dup2` copies do not carry the flag.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  const std::string binary = BinaryPath();
  std::vector<char*> argv{const_cast<char*>(binary.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    for (int fd : options.closed) close(fd);
    // `_exit` skips the exit handlers and stdio buffers copied from the test process.
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(120);
    SetLimit(RLIMIT_CORE, 0);
    SetLimit(RLIMIT_FSIZE, options.fileSizeLimit);
    SetLimit(RLIMIT_AS, options.addressSpaceLimit);
    DefaultSignals();
    // Must follow `DefaultSignals`, which would undo it.
    for (int signo : options.ignored) signal(signo, SIG_IGN);
    StartAs(options.user, argv[0], argv.data());
  }
  close(in[0]);
  // While the parent held this write end, reading the output could never reach its end.
  close(out[1]);
  input_ = in[1];
  output_fd_ = out[0];
  if (Closed(options, STDIN_FILENO)) EndInput();
}

ChildRun::~ChildRun() {
  // After `Wait` has reaped the child `pid_` is -1, and `kill(-1)` would signal every process the
  // test may signal.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  EndInput();
  if (output_fd_ >= 0) close(output_fd_);
}

void ChildRun::Type(std::string_view keys) {
  // SIGPIPE is not wanted when the run has ended before its input.
  signal(SIGPIPE, SIG_IGN);
  // A pipe may take only part of the keys: if 4 of 10 bytes go in, the next turn writes the other
  // 6. On an error the rest is dropped.
  while (!keys.empty() && input_ >= 0) {
    const ssize_t n = write(input_, keys.data(), keys.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    keys.remove_prefix(static_cast<size_t>(n));
  }
}

void ChildRun::EndInput() {
  if (input_ >= 0) close(input_);
  input_ = -1;
}

// True means more may come: data arrived, the wait ran out or a signal interrupted it. False means
// the output has ended or failed.
bool ChildRun::ReadSome(int waitMs) {
  if (output_fd_ < 0) return false;
  pollfd ready{output_fd_, POLLIN, 0};
  const int n = poll(&ready, 1, waitMs);
  if (n <= 0) return n == 0 || errno == EINTR;
  char buffer[4096];
  const ssize_t got = read(output_fd_, buffer, sizeof buffer);
  if (got > 0) {
    output_.append(buffer, static_cast<size_t>(got));
    return true;
  }
  if (got < 0 && errno == EINTR) return true;
  close(output_fd_);
  output_fd_ = -1;
  return false;
}

bool ChildRun::WaitForOutput(std::string_view text) {
  const auto deadline = Deadline();
  while (output_.find(text) == std::string::npos)
    if (!ReadSome(20) || Clock::now() > deadline) return output_.find(text) != std::string::npos;
  return true;
}

int ChildRun::Wait() {
  const auto deadline = Deadline();
  int status = 0;
  for (;;) {
    // Reading goes on during the wait, since a child blocked on a full pipe would never exit.
    ReadSome(5);
    const pid_t ended = waitpid(pid_, &status, WNOHANG);
    if (ended == pid_) break;
    if (Clock::now() > deadline) return -1;  // the destructor kills it
  }
  // Keeps the destructor from signalling an id that the system may have reused.
  pid_ = -1;
  // The run has ended: its output ends too, once read.
  while (ReadSome(20) && Clock::now() < deadline) {
  }
  return status;
}

int ExitCode(int waitStatus) {
  if (waitStatus < 0) return -1;
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  // A run ended by SIGTERM (15) gives 143.
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}

namespace {

#ifdef __SANITIZE_THREAD__
constexpr bool UnderThreadSanitizer = true;
#else
constexpr bool UnderThreadSanitizer = false;
#endif

// The process lives: it is neither gone nor a zombie.
bool Lives(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The name in parentheses may itself hold a ')', so the last one counts; the state letter stands
  // two characters on, as in "42 (a) b) Z".
  const size_t nameEnd = stat.rfind(')');
  return nameEnd != std::string::npos && nameEnd + 2 < stat.size() && stat[nameEnd + 2] != 'Z';
}

}  // namespace

void EndBySignal(pid_t pid, int signo) {
  kill(pid, signo);
  if (!UnderThreadSanitizer) return;
  constexpr int LookMs = 10, SendMs = 250;
  for (int waited = LookMs; waited < ChildRun::Patience && Lives(pid); waited += LookMs) {
    usleep(LookMs * 1000);
    // With these steps, every 25th look sends again. A zombie ends the loop, so the child need not
    // be reaped first.
    if (waited % SendMs == 0) kill(pid, signo);
  }
}

std::vector<std::string> TemporaryFiles(const std::string& dir) {
  std::vector<std::string> temporary;
  // The shortest match has 9 characters: in ".A.abc123" the second dot is at 9 - 7 = 2.
  for (const std::string& name : ListDir(dir))
    if (name.size() > 8 && name[0] == '.' && name[name.size() - 7] == '.')
      temporary.push_back(name);
  return temporary;
}

std::vector<std::string> TemporaryListings(const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& name : TemporaryFiles(dir)) found.push_back(dir + "/" + name);
  // A nameless file shows in its writer's descriptors as "DIR/#INODE (deleted)".
  const std::string prefix = dir + "/#";
  for (const std::string& pid : ListDir("/proc")) {
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string fds = "/proc/" + pid + "/fd";
    for (const std::string& fd : ListDir(fds)) {
      char target[4096];
      const ssize_t n = readlink((fds + "/" + fd).c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      // `readlink` adds no terminating NUL, so the length bounds the view. The comparison is
      // textual: `dir` must be the absolute path as the kernel shows it.
      const std::string_view link(target, static_cast<size_t>(n));
      if (link.starts_with(prefix) && link.ends_with(" (deleted)")) found.push_back(fds + "/" + fd);
    }
  }
  return found;
}

bool WaitForTemporaryListing(const std::string& dir) {
  const auto deadline = Deadline();
  while (TemporaryListings(dir).empty()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

SmallFileSystem::SmallFileSystem(const std::string& path, const std::string& options)
    : path_(path) {
  mkdir(path.c_str(), 0755);
  if (mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
    mounted_ = true;
  else
    why_ = "cannot mount a tmpfs here (" + std::string(std::strerror(errno)) + ")";
}

SmallFileSystem::~SmallFileSystem() {
  // A lazy unmount succeeds even while files there are still open; the folder itself stays.
  if (mounted_) umount2(path_.c_str(), MNT_DETACH);
}

}  // namespace QrfTest
