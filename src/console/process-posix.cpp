#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "console/codepage.h"
#include "console/con.h"
#include "console/keyboard.h"
#include "console/process.h"
#include "console/terminal.h"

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
volatile sig_atomic_t resumed = 0;
bool ending = false;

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

void OnStop(int) {
  const int saved = errno;
  GiveBackTerminalFromSignal();
  RaiseWithDefault(SIGTSTP);  // stops here until continued
  // Continued: the console takes the terminal back at its next operation.
  Handle(SIGTSTP, OnStop);
  resumed = 1;
  errno = saved;
}

void OnFatalSignal(int signo) {
  GiveBackTerminalFromSignal();
  for (auto& path : unfinished)
    if (path[0]) unlink(path);
  RaiseWithDefault(signo);
}

void OnMemoryExhausted() {
  RunError(203, "heap allocation");
}

}  // namespace

void SetArguments(int argc, const char* const* argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.push_back(argv[i]);
  SetArguments(words);
}

void SetArguments(const std::vector<std::string>& words) {
  Words().clear();
  for (const std::string& word : words) Words().push_back(HostToPc(word));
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

void EndProcess(int16_t code) {
  ending = true;
  StopConsole();
  RemoveUnfinishedFiles();
  _exit(code & 0xFF);
}

void RunError(int number, std::string_view place) {
  ending = true;
  // The report stands on a line of its own: a fresh one, or the progress
  // line cleared.
  const bool midLine = CursorColumn() != 1;
  const bool terminal = ConsoleIsTerminal();
  StopConsole();
  RemoveUnfinishedFiles();
  std::string report = midLine ? "\r\n" : terminal ? "\x1b[K" : "";  // erase to the end of the line
  report += "Runtime error " + std::to_string(number) + " at " + std::string(place) + ".\r\n";
  WriteStandardOutput(report);
  _exit(number & 0xFF);
}

void InstallProcessHandlers() {
  for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) Handle(signo, OnBreakSignal);
  for (int signo : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) Handle(signo, OnFatalSignal);
  Handle(SIGTSTP, OnStop);
  signal(SIGPIPE, SIG_IGN);
  std::set_new_handler(OnMemoryExhausted);
}

bool BreakPending() {
  return breakSignal != 0;
}

void CheckBreak() {
  if (resumed) {
    resumed = 0;
    ResumeConsole();
  }
  if (!breakSignal || ending) return;
  breakSignal = 0;
  ending = true;
  ConWrite("^C\r\n");
  DiscardKeys();
  EndProcess(-1);
}

}  // namespace Console
