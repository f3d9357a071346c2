#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "console/process.h"
#include "console/terminal.h"
#include "pc/codepage.h"
#include "pc/fault.h"
#include "pc/timer.h"

namespace Console {
namespace {

std::vector<std::string>& Words() {
  static std::vector<std::string> words;
  return words;
}

// Unfinished files, kept in fixed storage so that a fatal-signal handler can
// remove them with unlink alone.
constexpr int MaxUnfinished = 4;
constexpr size_t MaxPath = 4096;
char unfinished[MaxUnfinished][MaxPath];

volatile sig_atomic_t breakSignal = 0;
volatile sig_atomic_t stopSignal = 0;  // SIGTSTP: stop at the next check
volatile sig_atomic_t continued = 0;   // SIGCONT: the terminal may have changed meanwhile
bool ending = false;
ConsoleHooks consoleHooks;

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
  Run(consoleHooks.suspend);
  RaiseWithDefault(SIGTSTP);  // stops here until continued
  Handle(SIGTSTP, OnStop);
  continued = 0;
  Run(consoleHooks.resume);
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

void SetArguments(int argc, const char* const* argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.push_back(argv[i]);
  SetArguments(words);
}

void SetArguments(const std::vector<std::string>& words) {
  Words().clear();
  for (const std::string& word : words) Words().push_back(Pc::HostToPc(word));
}

int ArgCount() {
  return static_cast<int>(Words().size());
}

std::string ArgText(int index) {
  if (index < 1 || index > ArgCount()) return {};
  return Words()[index - 1];
}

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
  consoleHooks = hooks;
}

void ExitProcess(int status) {
  ending = true;
  RemoveUnfinishedFiles();
  _exit(status & 0xFF);
}

void EndProcess(int16_t code) {
  ending = true;
  Run(consoleHooks.stop);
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
  if (ending) return;
  if (stopSignal) {
    stopSignal = 0;
    StopHere();
  }
  if (continued) {
    // Stopped by another signal than Ctrl-Z's and continued: the shell
    // may have set the terminal and written below the screen.
    continued = 0;
    Run(consoleHooks.resume);
  }
  if (!breakSignal) return;
  breakSignal = 0;
  EndAsBreak();
}

void EndAsBreak() {
  ending = true;
  Run(consoleHooks.breakReport);
  EndProcess(-1);
}

}  // namespace Console
