/*
 * Runs a program on a pseudo-terminal and plays the terminal's user for it. The constructor forks
 * the child; from then on the waiting methods pump its output through ReadSome, which records it,
 * feeds the screen model and types the model's replies back. Nothing is read in the background, so
 * the screen and the recorded output move on only while a wait is running. Waits for a condition
 * or for the exit share one time limit, and the exit status is collected once, by Reap.
 */
#include "pty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "support/child_run.h"

namespace QrfTest {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point Deadline() {
  return Clock::now() + std::chrono::milliseconds(PtyProgram::Patience);
}

}  // namespace

PtyProgram::PtyProgram(VtScreen& screen, const std::vector<std::string>& argv,
                       const std::string& term, std::string_view typedAhead)
    : screen_(screen) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(screen.Rows());
  size.ws_col = static_cast<unsigned short>(screen.Columns());
  // The child waits on `started` until the keys typed ahead are in the
  // terminal's input.
  int started[2];
  if (pipe(started) != 0) throw std::runtime_error("pipe failed");
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) {
    close(started[0]);
    close(started[1]);
    throw std::runtime_error("forkpty failed");
  }
  if (pid_ > 0) {
    close(started[0]);
    // Taken while the child is still held at the pipe, so these are the settings from before the
    // program could change them.
    tcgetattr(master_, &initial_);
    Type(typedAhead);
    close(started[1]);
    return;
  }
  // The child must drop its own copy of the write end, or the read below would never see the end
  // of the pipe that the parent's close signals.
  close(started[1]);
  char ignored;
  while (read(started[0], &ignored, 1) < 0 && errno == EINTR) {
  }
  close(started[0]);
  setenv("TERM", term.c_str(), 1);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  // _exit skips the exit handlers and stdio buffers copied from the test process; 127 is the
  // shell's status for a command that cannot be run.
  _exit(127);
}

PtyProgram::~PtyProgram() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

// False means only that the terminal is closed; a quiet wait returns true, so callers need a
// deadline of their own. Delayed answers go out at the start of a call, once they are due.
bool PtyProgram::ReadSome(int waitMs) {
  if (closed_) return false;
  while (!dueAnswers_.empty() && dueAnswers_.front().due <= Clock::now()) {
    Type(dueAnswers_.front().bytes);
    dueAnswers_.erase(dueAnswers_.begin());
  }
  pollfd in{master_, POLLIN, 0};
  const int ready = poll(&in, 1, waitMs);
  if (ready < 0 && errno == EINTR) return true;
  if (ready <= 0) return true;
  char buffer[4096];
  const ssize_t n = read(master_, buffer, sizeof buffer);
  if (n > 0) {
    output_.append(buffer, static_cast<size_t>(n));
    screen_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
    // The terminal answers the program's queries, at once or after the delay.
    std::string answers = screen_.TakeAnswers();
    if (answerDelayMs_ > 0 && !answers.empty())
      dueAnswers_.push_back(
          {Clock::now() + std::chrono::milliseconds(answerDelayMs_), std::move(answers)});
    else
      Type(answers);
    return true;
  }
  if (n < 0 && errno == EINTR) return true;
  closed_ = true;  // EIO: every process holding the terminal has ended
  return false;
}

bool PtyProgram::WaitUntil(const std::function<bool()>& done) {
  const auto deadline = Deadline();
  while (!done()) {
    // Checked once more, since the last read may have brought what was awaited.
    if (Clock::now() > deadline || !ReadSome(20)) return done();
  }
  return true;
}

bool PtyProgram::WaitForText(std::string_view text) {
  return WaitUntil([&] {
    for (int row = 1; row <= screen_.Rows(); ++row)
      if (screen_.RowText(row).find(text) != std::string::npos) return true;
    return false;
  });
}

// Takes the switching off of ISIG as the sign that the program awaits a key; the master side
// reports the settings the program made.
bool PtyProgram::WaitForKeyWait() {
  return WaitUntil([&] {
    termios settings{};
    return tcgetattr(master_, &settings) == 0 && !(settings.c_lflag & ISIG);
  });
}

bool PtyProgram::WaitForEcho(bool on) {
  return WaitUntil([&] {
    termios settings{};
    return tcgetattr(master_, &settings) == 0 && ((settings.c_lflag & ECHO) != 0) == on;
  });
}

// A write may take only part of the keys, so the rest is sent again; an error other than EINTR
// drops it silently.
void PtyProgram::Type(std::string_view keys) {
  while (!keys.empty()) {
    const ssize_t n = write(master_, keys.data(), keys.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    keys.remove_prefix(static_cast<size_t>(n));
  }
}

pid_t PtyProgram::ForegroundGroup() const {
  return tcgetpgrp(master_);
}

void PtyProgram::EndBySignal(int signo) const {
  if (pid_ > 0) QrfTest::EndBySignal(pid_, signo);
}

termios PtyProgram::Settings() const {
  termios settings{};
  tcgetattr(master_, &settings);
  return settings;
}

int PtyProgram::WaitForExit() {
  const auto deadline = Deadline();
  // Reading goes on until the terminal closes, because a program whose output nobody takes would
  // block and never end.
  while (ReadSome(20) && Clock::now() < deadline) {
  }
  return Reap(deadline);
}

void PtyProgram::FillOutput() {
  // Non-blocking, so that a full terminal ends the writes instead of hanging the test; O_NOCTTY
  // keeps it from becoming the test's controlling terminal.
  const int slave = open(ptsname(master_), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  if (slave < 0) throw std::runtime_error("cannot open the terminal's other side");
  // What the terminal holds moves on between its buffers for a moment and
  // makes room again: filled until a pause makes none.
  // Blocks, then single bytes for the tail of the last block.
  const char block[512] = {};
  for (bool took = true; took;) {
    took = false;
    for (const size_t size : {sizeof block, size_t{1}})
      while (write(slave, block, size) > 0) took = true;
    usleep(20000);
  }
  close(slave);
}

int PtyProgram::WaitForExitUnread() {
  return Reap(Deadline());
}

// Gives the exit status, 128 plus the signal number (SIGKILL, 9, gives 137), or -1 if the child is
// still running at the deadline.
int PtyProgram::Reap(Clock::time_point deadline) {
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < deadline) usleep(1000);
  if (ended != pid_) return -1;  // the destructor kills it
  // Once reaped, the process id may be reused, so the destructor must not signal it.
  pid_ = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace QrfTest
