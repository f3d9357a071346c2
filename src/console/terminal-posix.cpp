#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "console/terminal.h"
#include "pc/codepage.h"

namespace Console {
namespace {

struct SavedTerminal {
  bool inputTaken = false, outputTaken = false, drawn = false, linuxConsole = false;
  bool keyWait = false;  // a key is awaited: the signal keys are off
  bool asked = false;    // the terminal was asked for its cursor style
  termios input{}, output{};
};

// The terminal's saved settings and the restore sequence are plain statics,
// not behind a State() function: the fatal-signal handler reads them
// (GiveBackTerminalFromSignal), and a handler may touch only storage that
// exists before it runs, reached without a call.
SavedTerminal saved;

// The restore sequence, in fixed storage for the fatal-signal handler.
struct RestoreSequence {
  char bytes[96];
  size_t length = 0;
  volatile sig_atomic_t prepared = 0;  // the bytes are whole
};

RestoreSequence restore;

}  // namespace

void PrepareTerminalRestore(int reportedStyle) {
  const std::string terminfoReset =
      reportedStyle < 0 ? TerminfoString(TerminalName(), "Se") : std::string();
  const std::string bytes =
      TerminalRestoreBytes(reportedStyle, terminfoReset, HostTerminalFamily());
  restore.prepared = 0;  // never half-written for the signal handler
  restore.length = std::min(bytes.size(), sizeof restore.bytes);
  std::memcpy(restore.bytes, bytes.data(), restore.length);
  restore.prepared = 1;
}

std::string_view TerminalRestoreSequence() {
  if (!restore.prepared) return UnpreparedTerminalRestore;
  return std::string_view(restore.bytes, restore.length);
}

bool OutputIsTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}
bool InputIsTerminal() {
  return isatty(STDIN_FILENO) == 1;
}

TerminalSize QueryTerminalSize() {
  TerminalSize size;
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    size.rows = ws.ws_row;
    size.columns = ws.ws_col;
  }
  return size;
}

bool TerminalInForeground() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO}) {
    if (isatty(fd) != 1) continue;
    const pid_t group = tcgetpgrp(fd);
    return group < 0 || group == getpgrp();
  }
  return true;
}

uint8_t TerminalEraseByte() {
  termios settings{};
  if (saved.inputTaken)
    settings = saved.input;
  else if (!InputIsTerminal() || tcgetattr(STDIN_FILENO, &settings) != 0)
    return 127;
  const cc_t erase = settings.c_cc[VERASE];
  return erase == _POSIX_VDISABLE ? 127 : static_cast<uint8_t>(erase);
}

bool InputAndOutputAreOneTerminal() {
  struct stat in {
  }, out{};
  return InputIsTerminal() && OutputIsTerminal() && fstat(STDIN_FILENO, &in) == 0 &&
         fstat(STDOUT_FILENO, &out) == 0 && in.st_rdev == out.st_rdev;
}

void TakeTerminal() {
  // One terminal for both is set up once, through standard input.
  const bool input = InputIsTerminal();
  const bool output = OutputIsTerminal() && !(input && InputAndOutputAreOneTerminal());
  // The settings are saved when the terminal is taken, not again while it
  // is held (continued after SIGSTOP, the program's own settings are in force).
  if (input && (saved.inputTaken || tcgetattr(STDIN_FILENO, &saved.input) == 0)) {
    termios raw = saved.input;
    raw.c_lflag &= ~(ICANON | ECHO | IEXTEN);
    if (saved.keyWait)
      raw.c_lflag &= ~ISIG;
    else
      raw.c_lflag |= ISIG;
    raw.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    raw.c_oflag &= ~OPOST;  // the console writes CR LF itself
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // At once and without a flush: keys typed before the program started
    // are its first keys.
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) saved.inputTaken = true;
  }
  if (output && (saved.outputTaken || tcgetattr(STDOUT_FILENO, &saved.output) == 0)) {
    termios out = saved.output;
    out.c_oflag &= ~OPOST;
    if (tcsetattr(STDOUT_FILENO, TCSADRAIN, &out) == 0) saved.outputTaken = true;
  }
  saved.drawn = OutputIsTerminal() && !TerminalIsDumb();
  saved.linuxConsole = TerminalIsLinuxConsole();
}

int CursorQuestionDue() {
  if (!saved.drawn || saved.linuxConsole || saved.asked) return 0;
  saved.asked = true;
  return InputAndOutputAreOneTerminal() ? 1 : -1;
}

void GiveBackTerminal() {
  if (saved.outputTaken) tcsetattr(STDOUT_FILENO, TCSADRAIN, &saved.output);
  // Keys typed but not taken are the program's: they do not reach the shell.
  if (saved.inputTaken) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved.input);
  saved.inputTaken = saved.outputTaken = false;
}

void GiveBackTerminalFromSignal() {
  if (saved.drawn && (saved.linuxConsole || restore.prepared)) {
    ssize_t ignored = saved.linuxConsole ? write(STDOUT_FILENO, LinuxConsoleResetSequence,
                                                 sizeof LinuxConsoleResetSequence - 1)
                                         : write(STDOUT_FILENO, restore.bytes, restore.length);
    (void)ignored;
  }
  if (saved.outputTaken) tcsetattr(STDOUT_FILENO, TCSADRAIN, &saved.output);
  if (saved.inputTaken) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved.input);
}

void SetTerminalKeyWait(bool waiting) {
  saved.keyWait = waiting;
  if (!saved.inputTaken) return;
  termios now{};
  if (tcgetattr(STDIN_FILENO, &now) != 0) return;
  if (waiting)
    now.c_lflag &= ~ISIG;
  else
    now.c_lflag |= ISIG;
  tcsetattr(STDIN_FILENO, TCSANOW, &now);
}

namespace {

bool (*outputBreak)() = nullptr;
bool outputStalled = false;  // after a break, the output took nothing for StalledOutputMs

// Standard output opened again, never blocking, when it is a terminal or a
// pipe (which have no file offset to lose); else -1.
int OwnNonBlockingOutput() {
  struct stat st {};
  if (fstat(STDOUT_FILENO, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) return -1;
  return open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// A write after a break: what standard output takes, through a descriptor
// of its own that never blocks, waiting for room at most StalledOutputMs at
// a time and not at all once the output stalled.
void WriteAfterBreak(std::string_view bytes) {
  const int own = OwnNonBlockingOutput();
  const int fd = own >= 0 ? own : STDOUT_FILENO;
  while (!bytes.empty()) {
    pollfd room{fd, POLLOUT, 0};
    const int ready = poll(&room, 1, outputStalled ? 0 : StalledOutputMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      outputStalled = true;
      break;
    }
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0)
      bytes.remove_prefix(static_cast<size_t>(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
      break;
  }
  if (own >= 0) close(own);
}

}  // namespace

void SetOutputBreakCheck(bool (*breakArrived)()) {
  outputBreak = breakArrived;
  outputStalled = false;
}

void WriteStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    // A write blocked on a terminal that stopped reading returns for the
    // break's signal (no SA_RESTART); retried, it would block again.
    if (outputBreak && outputBreak()) {
      WriteAfterBreak(bytes);
      return;
    }
    const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

}  // namespace Console
