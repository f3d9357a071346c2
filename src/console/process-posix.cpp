#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "console/identity.h"
#include "console/process.h"
#include "console/terminal.h"
#include "pc/codepage.h"
#include "pc/fault.h"
#include "pc/timer.h"

namespace Console {
namespace {

struct ProcessState {
  bool ending = false;       // an end is under way: no further check acts
  bool breakEnding = false;  // the end is a Ctrl-Break's
  ConsoleHooks consoleHooks;
};

ProcessState& State() {
  static ProcessState state;
  return state;
}

// What the signal handlers touch is plain static storage, not part of
// State(): a handler may only read and write objects that exist before it
// runs, with no function call on the way (async-signal safety).
//
// Unfinished files, kept in fixed storage so that a fatal-signal handler can
// remove them with unlink alone.
constexpr int MaxUnfinished = 4;
constexpr size_t MaxPath = 4096;
char unfinished[MaxUnfinished][MaxPath];

// The flags a handler sets and a check reads: atomic, because the handler
// may run on another thread than the check (lock-free, so a handler may
// touch them).
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> breakSignal{0};
std::atomic<int> stopSignal{0};  // SIGTSTP: stop at the next check
std::atomic<int> continued{0};   // SIGCONT: the terminal may have changed meanwhile

void Run(void (*hook)()) {
  if (hook) hook();
}

void RemoveUnfinishedFiles() {
  for (auto& path : unfinished) {
    if (path[0]) unlink(path);
    path[0] = 0;
  }
}

// The signals that end a process by default and are neither Ctrl-Break
// (OnBreakSignal) nor ignored (SIGPIPE, SIGXFSZ): faults of the program
// (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS), limits and
// timers (SIGXCPU, SIGALRM, SIGVTALRM, SIGPROF), and those only another
// program sends (SIGUSR1, SIGUSR2, SIGPOLL, SIGSTKFLT, SIGPWR and the
// real-time signals). Each ends the process by that signal (OnFatalSignal).
constexpr int FatalSignals[] = {
    SIGSEGV,   SIGBUS,  SIGILL,  SIGFPE,    SIGABRT, SIGTRAP, SIGSYS,
    SIGXCPU,   SIGALRM, SIGPROF, SIGVTALRM, SIGUSR1, SIGUSR2, SIGPOLL,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

void OnBreakSignal(int signo) {
  breakSignal = signo;
}

// For the console's writes: a Ctrl-Break waits to be acted on, or the run
// is ending by one.
bool BreakArrived() {
  return breakSignal != 0 || State().breakEnding;
}

void Handle(int signo, void (*handler)(int), bool blockAll = false) {
  struct sigaction action {};
  action.sa_handler = handler;
  // A handler that ends the process runs with every other signal held off,
  // so that a second signal cannot cut its clean-up short.
  if (blockAll)
    sigfillset(&action.sa_mask);
  else
    sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocked read or write returns so the flag is seen.
  // On the handlers' own stack (GiveHandlersAStack), where there is one.
  action.sa_flags = SA_ONSTACK;
  sigaction(signo, &action, nullptr);
}

// The handlers' own stack. A stack that ran out (a small `ulimit -s`) ends
// the run by SIGSEGV, whose handler could not run on that same stack: the
// kernel would end the process at once, the terminal left raw.
alignas(64) char handlerStack[64 * 1024];

void GiveHandlersAStack() {
  stack_t stack{};
  stack.ss_sp = handlerStack;
  stack.ss_size = sizeof handlerStack;
  stack.ss_flags = 0;
  sigaltstack(&stack, nullptr);
}

// Handle, unless the signal was ignored when the program started: a run
// under nohup, or a script's background job, keeps its ignored signals.
void HandleUnlessIgnored(int signo, void (*handler)(int), bool blockAll = false) {
  struct sigaction inherited {};
  if (sigaction(signo, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) return;
  Handle(signo, handler, blockAll);
}

// Delivers `signo` to the process with its default action now. Inside a
// handler the signal is blocked: raised as it is, it would only wait until
// the handler returns and then run the handler again.
void RaiseWithDefault(int signo) {
  Handle(signo, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signo);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signo);
}

// The stop is done outside the handler, at the next check, so that the
// console can send what it holds back and give the terminal back by its
// ordinary path; a blocked read, wait or poll returns at once for it.
void OnStop(int) {
  stopSignal = 1;
}

void OnContinue(int) {
  continued = 1;
}

// Stops the process as Ctrl-Z asked: the terminal given back first, taken
// again and the screen drawn again when the process is continued.
// The terminal is taken again and the screen drawn again by the check
// that follows (continued), once the run is in the foreground.
void StopHere() {
  Run(State().consoleHooks.suspend);
  RaiseWithDefault(SIGTSTP);  // stops here until continued
  Handle(SIGTSTP, OnStop);
  continued = 1;
}

// SIGTTIN and SIGTTOU: the job read from or set the terminal while in the
// background (or another program sent them). The stop is made here, in the
// handler, for the interrupted call may be the very one that touched the
// terminal: the terminal given back with async-signal-safe calls, the
// process stopped by the same signal, and when it is continued the console
// takes the terminal again and draws the screen (SIGCONT's path). The call
// that was cut short is tried again by its caller.
void OnTerminalStop(int signo) {
  GiveBackTerminalFromSignal();
  RaiseWithDefault(signo);  // stops here until continued
  Handle(signo, OnTerminalStop, true);
  continued = 1;
}

// The reports of a mapped listing's failed write, made before the handler
// may need them (NoteMappedListing): no room on the file system, or the file
// cut short by another process; the length 0 when no listing is mapped.
char mappedReport[512];
char mappedCutReport[512];
volatile sig_atomic_t mappedReportLength = 0;
volatile sig_atomic_t mappedCutReportLength = 0;
volatile int mappedDescriptor = -1;
volatile uint64_t mappedSize = 0;

// Only the first thread that meets a fatal signal ends the process; any
// other waits for that end (so a bus error in every worker is one report).
std::atomic_flag fatalUnderWay = ATOMIC_FLAG_INIT;

void OneEndOnly() {
  if (fatalUnderWay.test_and_set())
    for (;;) pause();
}

void CleanUpFromSignal() {
  GiveBackTerminalFromSignal();
  for (auto& path : unfinished) {
    if (!path[0]) continue;
    // The rest of the path is read after its first byte (see RegisterUnfinishedFile).
    std::atomic_signal_fence(std::memory_order_acquire);
    unlink(path);
  }
}

void OnFatalSignal(int signo) {
  OneEndOnly();
  CleanUpFromSignal();
  RaiseWithDefault(signo);
}

// A bus error on a page of the mapped listing is its write failing: the
// file system has no room for the page, or another process cut the file
// short. Any other bus error, and one that another process sent, is a
// fatal signal as any other.
void OnBusError(int signo, siginfo_t* info, void*) {
  if (info == nullptr || info->si_code <= 0 || mappedReportLength == 0) {
    OnFatalSignal(signo);
    return;
  }
  OneEndOnly();
  CleanUpFromSignal();
  struct stat st;
  const bool cut = mappedDescriptor >= 0 && fstat(mappedDescriptor, &st) == 0 &&
                   static_cast<uint64_t>(st.st_size) < mappedSize && mappedCutReportLength > 0;
  const ssize_t ignored = cut ? write(STDOUT_FILENO, mappedCutReport, mappedCutReportLength)
                              : write(STDOUT_FILENO, mappedReport, mappedReportLength);
  (void)ignored;  // nothing is left to report a failed report to
  _exit(252);
}

void OnMemoryExhausted() {
  Pc::RunError(203, "heap allocation");
}

}  // namespace

void NoteMappedListing(std::string_view dosName, int descriptor, uint64_t size) {
  mappedReportLength = 0;
  mappedCutReportLength = 0;
  if (dosName.empty()) return;
  // The name as the console shows it: its control bytes are glyphs.
  const std::string before = "QRF Error : Write error on \"" + Pc::PcToHost(dosName) + "\": ";
  const std::string report = before + "No space left on device.\r\nQRF Aborted.\r\n";
  const std::string cutReport = before + std::string(ListingCutText) + ".\r\nQRF Aborted.\r\n";
  if (report.size() > sizeof mappedReport || cutReport.size() > sizeof mappedCutReport) return;
  std::memcpy(mappedReport, report.data(), report.size());
  std::memcpy(mappedCutReport, cutReport.data(), cutReport.size());
  mappedDescriptor = descriptor;
  mappedSize = size;
  std::atomic_signal_fence(std::memory_order_release);
  mappedCutReportLength = static_cast<sig_atomic_t>(cutReport.size());
  mappedReportLength = static_cast<sig_atomic_t>(report.size());
}

void OpenStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is `fd`, as those below it are open by now.
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened == fd) continue;
    if (opened >= 0 && dup2(opened, fd) == fd) {
      close(opened);
      continue;
    }
    _exit(252);
  }
}

void RegisterUnfinishedFile(const std::string& hostPath) {
  if (hostPath.empty()) return;
  for (auto& path : unfinished) {
    if (!path[0] && hostPath.size() < MaxPath) {
      // The first byte last: a signal handler that finds it set finds the
      // whole path, never a prefix of it that may name another file.
      std::memcpy(path + 1, hostPath.c_str() + 1, hostPath.size());
      std::atomic_signal_fence(std::memory_order_release);
      path[0] = hostPath[0];
      return;
    }
  }
}

void ForgetUnfinishedFile(const std::string& hostPath) {
  for (auto& path : unfinished)
    if (path[0] && hostPath == path) path[0] = 0;
}

void SetConsoleHooks(const ConsoleHooks& hooks) {
  State().consoleHooks = hooks;
}

void ExitProcess(int status) {
  State().ending = true;
  RemoveUnfinishedFiles();
  _exit(status & 0xFF);
}

void EndProcess(int16_t code) {
  State().ending = true;
  Run(State().consoleHooks.stop);
  ExitProcess(code);
}

void InstallProcessHandlers() {
  GiveHandlersAStack();
  for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) HandleUnlessIgnored(signo, OnBreakSignal);
  for (int signo : FatalSignals) HandleUnlessIgnored(signo, OnFatalSignal, true);
  for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo)
    HandleUnlessIgnored(signo, OnFatalSignal, true);
  struct sigaction bus {};
  if (sigaction(SIGBUS, nullptr, &bus) == 0 && bus.sa_handler != SIG_IGN) {
    bus.sa_sigaction = OnBusError;
    bus.sa_flags = SA_SIGINFO;
    sigfillset(&bus.sa_mask);
    sigaction(SIGBUS, &bus, nullptr);
  }
  Handle(SIGTSTP, OnStop);
  Handle(SIGCONT, OnContinue);
  for (int signo : {SIGTTIN, SIGTTOU}) HandleUnlessIgnored(signo, OnTerminalStop, true);
  // A closed pipe fails the write instead (the console drops its output);
  // a file-size limit fails the write too, which the text file reports as
  // a write error with the file's name.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  std::set_new_handler(OnMemoryExhausted);
  Pc::SetWaitInterruptHook(CheckBreak);
  SetOutputBreakCheck(BreakArrived);
}

SignalsHeldBack::SignalsHeldBack() {
  static_assert(sizeof(sigset_t) <= sizeof saved_ && alignof(sigset_t) <= 8);
  sigset_t held;
  sigfillset(&held);
  for (int signo : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS, SIGABRT})
    sigdelset(&held, signo);
  pthread_sigmask(SIG_BLOCK, &held, reinterpret_cast<sigset_t*>(saved_));
}

SignalsHeldBack::~SignalsHeldBack() {
  pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(saved_), nullptr);
}

bool BreakPending() {
  return breakSignal != 0;
}

void CheckBreak() {
  if (State().ending) return;
  if (stopSignal) {
    stopSignal = 0;
    StopHere();
  }
  // Continued after a stop (Ctrl-Z's or another signal's): the shell may
  // have set the terminal and written below the screen. Continued in the
  // background (bg), the run leaves the terminal to the shell and takes it
  // at the first check after it is in the foreground again (fg), so the
  // screen is drawn once, where the user sees it.
  if (continued && TerminalInForeground()) {
    continued = 0;
    Run(State().consoleHooks.resume);
  }
  if (!breakSignal) return;
  breakSignal = 0;
  EndAsBreak();
}

void EndAsBreak() {
  State().ending = true;
  State().breakEnding = true;
  Run(State().consoleHooks.breakReport);
  EndProcess(-1);
}

void WriteStandardError(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(STDERR_FILENO, text.data(), text.size());
    if (n > 0) {
      text.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

}  // namespace Console
