// The process: its command line, its end, Ctrl-Break, stops and the signals.
// Every way out of the program passes EndProcess, ExitProcess or a fatal
// signal's handler, which remove an unfinished listing; the console takes
// part in the ends and stops through the hooks it sets, so this module never
// calls the console.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Console {

// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that is
// closed, so that no file the run opens later takes a standard stream's
// number (the console's text written into the listing). Called first of
// all. When /dev/null cannot be opened either, the process ends at once
// with status 252, before it has touched any file.
void OpenStandardStreams();

// Takes the command line as the shell split it (a quoted name with blanks is
// one word); each word enters the PC in the code page where it has a form.
void SetArguments(int argc, const char* const* argv);
void SetArguments(const std::vector<std::string>& words);  // test seam

// The number of words on the command line after the program's name.
int ArgCount();
// Word `index` (from 1), or the empty text when there is none.
std::string ArgText(int index);

// The words that entered unchanged, as the bytes the shell passed, because
// they are not UTF-8 or hold a character without a code-page form (a word
// of ASCII alone is the same either way and is not among them). The host
// name mapping (console/files.h) gives their names back as those bytes.
const std::vector<std::string>& UnconvertedArguments();

// The console's part in the ends of the process and in job control, set by
// the console when it starts. A hook left empty does nothing.
struct ConsoleHooks {
  void (*stop)() = nullptr;         // the end: send what is held back, give the terminal back
  void (*suspend)() = nullptr;      // before the process stops (Ctrl-Z)
  void (*resume)() = nullptr;       // after it is continued: the terminal taken, the screen drawn
  void (*breakReport)() = nullptr;  // a Ctrl-Break's "^C" on the console, waiting keys dropped
};
void SetConsoleHooks(const ConsoleHooks& hooks);

// Ends the process with the low 8 bits of `code` as its status (-1 gives
// 255): the console's end first, then any unfinished listing removed.
[[noreturn]] void EndProcess(int16_t code);

// Ends the process with `status` without the console's end: any unfinished
// listing removed. For the console's own ends, which have done their part.
[[noreturn]] void ExitProcess(int status);

// Installs the handlers for Ctrl-Break (SIGINT, SIGTERM, SIGHUP, SIGQUIT),
// job control (SIGTSTP, SIGCONT) and memory exhaustion, and Ctrl-Break's
// check in the PC's waits. Every other signal that ends a process by default
// removes any unfinished listing, gives the terminal back and ends the
// process by that same signal; the handlers run on a stack of their own
// (sigaltstack), so that a stack that ran out still ends that way, the
// terminal given back. SIGPIPE and SIGXFSZ are ignored, so that the
// write they would interrupt fails and is reported. A signal that was
// ignored when the program started (nohup, a script's background job) stays
// ignored.
void InstallProcessHandlers();

// Acts on a Ctrl-Break that arrived since the last check (EndAsBreak), and
// on a stop (Ctrl-Z, SIGTSTP): the terminal given back, the process stopped,
// and when it is continued the terminal taken again and the screen drawn
// again. The console and the file operations call it; a loop that runs long
// without them may too.
void CheckBreak();
// True when a Ctrl-Break arrived that no check has acted on yet.
bool BreakPending();

// Ends the run as Ctrl-Break does: the console's report of it (breakReport),
// status 255.
[[noreturn]] void EndAsBreak();

// While it lives, the calling thread takes none of the signals that the
// process's handlers act on (Ctrl-Break, stops, and every other one sent to
// the process); threads started meanwhile inherit that and keep it, so such
// a signal reaches a thread that checks for it (the main thread). The
// faults of a thread itself (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP,
// SIGSYS, SIGABRT) still reach that thread. The calling thread has its
// signals back when it ends.
class SignalsHeldBack {
 public:
  SignalsHeldBack();
  ~SignalsHeldBack();
  SignalsHeldBack(const SignalsHeldBack&) = delete;
  SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

 private:
  alignas(8) unsigned char saved_[128];  // the thread's signal mask before
};

// Files that exist only while they are being written: removed by every end of
// the process that comes before they are finished (ForgetUnfinishedFile).
void RegisterUnfinishedFile(const std::string& hostPath);
void ForgetUnfinishedFile(const std::string& hostPath);

// The listing `dosName`, open as `descriptor` and `size` bytes long, is
// being written through memory mappings: a bus error from now on is its
// write failing, and ends the run as a failed write does, once, with the
// true reason ("Write error on "NAME": No space left on device." or "...:
// another process cut it short.", status 252) instead of by the signal. A
// bus error another process sends still ends the run by the signal. The
// empty name: no such listing any more.
void NoteMappedListing(std::string_view dosName, int descriptor = -1, uint64_t size = 0);

// Writes all of `text` to standard error, as it stands: a message about the
// command line, before the console starts.
void WriteStandardError(std::string_view text);

}  // namespace Console
