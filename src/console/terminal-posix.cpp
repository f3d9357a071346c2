#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/terminal.h"
#include "pc/codepage.h"

namespace Console {
namespace {

struct SavedTerminal {
  // Cleared by a stop's signal handler too (GiveBackTerminalFromSignal).
  volatile sig_atomic_t inputTaken = false, outputTaken = false;
  bool drawn = false, linuxConsole = false;
  bool keyWait = false;  // a key is awaited: the signal keys are off
  bool asked = false;    // the cursor question was settled (asked or not)
  bool typedAheadNoted = false;
  TypedAhead typedAhead;
  termios input{}, output{};
};

// The terminal's saved settings and the restore sequence are plain statics,
// not behind a State() function: the signal handlers read them
// (GiveBackTerminalFromSignal), and a handler may touch only storage that
// exists before it runs, reached without a call.
SavedTerminal saved;

// The terminal the screen is drawn on: standard output, or the dialogue
// terminal once it is open.
int drawnFd = STDOUT_FILENO;
int dialogueFd = -1;
bool dialogueTried = false;

// The restore sequence with the cursor style, in fixed storage for the
// signal handlers.
struct RestoreSequence {
  char bytes[96];
  size_t length = 0;
  volatile sig_atomic_t prepared = 0;  // the bytes are whole
};

RestoreSequence restore;
bool styleReported = false;  // the restore holds a style the terminal reported
// The terminal shows a cursor shape of the run's own (NoteCursorShapeChanged).
volatile sig_atomic_t shapeChanged = 0;

// The restore sequence as it stands now; async-signal-safe.
std::string_view RestoreNow() {
  if (!shapeChanged) return {RestoreWithoutStyle, sizeof RestoreWithoutStyle - 1};
  if (saved.linuxConsole) return {LinuxConsoleResetSequence, sizeof LinuxConsoleResetSequence - 1};
  if (!restore.prepared) return {UnpreparedTerminalRestore, sizeof UnpreparedTerminalRestore - 1};
  return {restore.bytes, restore.length};
}

bool SameTerminal(int a, int b) {
  struct stat first {
  }, second{};
  return isatty(a) == 1 && isatty(b) == 1 && fstat(a, &first) == 0 && fstat(b, &second) == 0 &&
         first.st_rdev == second.st_rdev;
}

// tcsetattr, again after an interruption: a background job is stopped there
// (SIGTTOU) and continues in the foreground.
bool SetAttributes(int fd, int when, const termios& settings) {
  for (;;) {
    if (tcsetattr(fd, when, &settings) == 0) return true;
    if (errno != EINTR) return false;
  }
}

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
  styleReported = reportedStyle >= 0 && reportedStyle <= 6;
}

bool CursorStyleReported() {
  return styleReported;
}

void NoteCursorShapeChanged(bool changed) {
  shapeChanged = changed;
}

std::string_view TerminalRestoreSequence() {
  return RestoreNow();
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
  if (ioctl(drawnFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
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
  return SameTerminal(STDIN_FILENO, STDOUT_FILENO);
}

TypedAhead TypedAheadInput() {
  return saved.typedAhead;
}

bool TerminalTaken() {
  return saved.inputTaken || saved.outputTaken;
}

void TakeTerminal(bool forKeys) {
  // One terminal for both is set up once, through standard input.
  const bool input = InputIsTerminal();
  const bool output = OutputIsTerminal() && !(input && InputAndOutputAreOneTerminal());
  saved.drawn = saved.drawn || (OutputIsTerminal() && !TerminalIsDumb());
  saved.linuxConsole = TerminalIsLinuxConsole();
  // A background job takes the terminal only to read a key.
  const bool now = forKeys || saved.keyWait || TerminalInForeground();
  if (!now) return;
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
    if (!saved.inputTaken && !saved.typedAheadNoted) {
      // What waits now was read with the settings before ours.
      saved.typedAheadNoted = true;
      int queued = 0;
      if (ioctl(STDIN_FILENO, FIONREAD, &queued) == 0 && queued > 0)
        saved.typedAhead = {static_cast<size_t>(queued),
                            (saved.input.c_iflag & ICRNL) && !(saved.input.c_iflag & IGNCR)};
    }
    // At once and without a flush: keys typed before the program started
    // are its first keys.
    if (SetAttributes(STDIN_FILENO, TCSANOW, raw)) saved.inputTaken = true;
  }
  if (output && (saved.outputTaken || tcgetattr(STDOUT_FILENO, &saved.output) == 0)) {
    termios out = saved.output;
    out.c_oflag &= ~OPOST;
    if (SetAttributes(STDOUT_FILENO, TCSADRAIN, out)) saved.outputTaken = true;
  }
}

int CursorQuestionDue() {
  if (!saved.drawn || saved.linuxConsole || saved.asked) return 0;
  saved.asked = true;
  const std::string_view term = TerminalName();
  const char* sty = std::getenv("STY");
  const char* tmux = std::getenv("TMUX");
  if (!TerminalTakesCursorQuestion(term, TerminfoKnows(term), sty && *sty, tmux && *tmux))
    return -1;
  // The dialogue terminal is standard input's (OpenDialogueTerminal).
  return drawnFd == dialogueFd || InputAndOutputAreOneTerminal() ? 1 : -1;
}

void GiveBackTerminal() {
  if (saved.outputTaken) tcsetattr(STDOUT_FILENO, TCSADRAIN, &saved.output);
  // Keys typed but not taken are the program's: they do not reach the shell.
  if (saved.inputTaken) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved.input);
  saved.inputTaken = false;
  saved.outputTaken = false;
}

void GiveBackTerminalFromSignal() {
  if (saved.drawn) {
    const std::string_view bytes = RestoreNow();
    ssize_t ignored = write(drawnFd, bytes.data(), bytes.size());
    (void)ignored;
    shapeChanged = 0;  // the terminal has its own cursor back
  }
  if (saved.outputTaken) tcsetattr(STDOUT_FILENO, TCSADRAIN, &saved.output);
  if (saved.inputTaken) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved.input);
  saved.inputTaken = false;
  saved.outputTaken = false;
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
  SetAttributes(STDIN_FILENO, TCSANOW, now);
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

namespace {

// Writes all of `bytes` to `fd`, retrying after interruptions; on standard
// output a break ends a write that the terminal does not take
// (WriteAfterBreak).
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // A write blocked on a terminal that stopped reading returns for the
    // break's signal (no SA_RESTART); retried, it would block again.
    if (fd == STDOUT_FILENO && outputBreak && outputBreak()) {
      WriteAfterBreak(bytes);
      return;
    }
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

}  // namespace

void WriteStandardOutput(std::string_view bytes) {
  WriteAll(STDOUT_FILENO, bytes);
}

bool OpenDialogueTerminal() {
  if (dialogueFd >= 0) return true;
  if (dialogueTried) return false;
  dialogueTried = true;
  if (OutputIsTerminal() || !InputIsTerminal() || TerminalIsDumb()) return false;
  // The keys are read from standard input: the dialogue is shown on the
  // controlling terminal only when that is standard input's.
  if (tcgetsid(STDIN_FILENO) != getsid(0)) return false;
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  dialogueFd = drawnFd = fd;
  saved.drawn = true;
  saved.linuxConsole = TerminalIsLinuxConsole();
  return true;
}

void WriteDrawnTerminal(std::string_view bytes) {
  WriteAll(drawnFd, bytes);
}

}  // namespace Console
