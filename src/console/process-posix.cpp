#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "console/process.h"
#include "console/terminal.h"
#include "pc/fault.h"
#include "pc/timer.h"

namespace Console {
namespace {

struct ProcessState {
  bool ending = false;  // an end is under way: no further check acts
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

volatile sig_atomic_t breakSignal = 0;
volatile sig_atomic_t stopSignal = 0;  // SIGTSTP: stop at the next check
volatile sig_atomic_t continued = 0;   // SIGCONT: the terminal may have changed meanwhile

void Run(void (*hook)()) {
  if (hook) hook();
}

void RemoveUnfinishedFiles() {
  for (auto& path : unfinished) {
    if (path[0]) unlink(path);
    path[0] = 0;
  }
}

void OnBreakSignal(int signo) {
  breakSignal = signo;
}

void Handle(int signo, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read or write returns so the flag is seen
  sigaction(signo, &action, nullptr);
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
void StopHere() {
  Run(State().consoleHooks.suspend);
  RaiseWithDefault(SIGTSTP);  // stops here until continued
  Handle(SIGTSTP, OnStop);
  continued = 0;
  Run(State().consoleHooks.resume);
}

void OnFatalSignal(int signo) {
  GiveBackTerminalFromSignal();
  for (auto& path : unfinished)
    if (path[0]) unlink(path);
  RaiseWithDefault(signo);
}

void OnMemoryExhausted() {
  Pc::RunError(203, "heap allocation");
}

}  // namespace

void RegisterUnfinishedFile(const std::string& hostPath) {
  for (auto& path : unfinished) {
    if (!path[0] && hostPath.size() < MaxPath) {
      std::memcpy(path, hostPath.c_str(), hostPath.size() + 1);
      return;
    }
  }
}

void ForgetUnfinishedFile(const std::string& hostPath) {
  for (auto& path : unfinished)
    if (hostPath == path) path[0] = 0;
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
  for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) Handle(signo, OnBreakSignal);
  for (int signo : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) Handle(signo, OnFatalSignal);
  Handle(SIGTSTP, OnStop);
  Handle(SIGCONT, OnContinue);
  signal(SIGPIPE, SIG_IGN);
  std::set_new_handler(OnMemoryExhausted);
  Pc::SetWaitInterruptHook(CheckBreak);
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
  if (continued) {
    // Stopped by another signal than Ctrl-Z's and continued: the shell
    // may have set the terminal and written below the screen.
    continued = 0;
    Run(State().consoleHooks.resume);
  }
  if (!breakSignal) return;
  breakSignal = 0;
  EndAsBreak();
}

void EndAsBreak() {
  State().ending = true;
  Run(State().consoleHooks.breakReport);
  EndProcess(-1);
}

}  // namespace Console
