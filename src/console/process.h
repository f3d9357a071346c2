// The process: its command line, its end, Ctrl-Break, and the host's end for
// a run-time error (pc/fault.h). Every way out of the program passes
// EndProcess or that end, which give the terminal back and remove an
// unfinished listing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Console {

// Takes the command line as the shell split it (a quoted name with blanks is
// one word); each word enters the PC in the code page where it has a form.
void SetArguments(int argc, const char* const* argv);
void SetArguments(const std::vector<std::string>& words);  // test seam

// The number of words on the command line after the program's name.
int ArgCount();
// Word `index` (from 1), or the empty text when there is none.
std::string ArgText(int index);

// Ends the process with the low 8 bits of `code` as its status (-1 gives
// 255): the console is flushed, the terminal given back and any unfinished
// listing removed first.
[[noreturn]] void EndProcess(int16_t code);

// Installs the handlers for Ctrl-Break (SIGINT, SIGTERM, SIGHUP, SIGQUIT),
// job control (SIGTSTP, SIGCONT), fatal signals and memory exhaustion, the
// end for a run-time error ("Runtime error <number> at <place>." on standard
// output after the terminal is given back), and Ctrl-Break's check in the
// PC's waits.
void InstallProcessHandlers();

// Acts on a Ctrl-Break that arrived since the last check (EndAsBreak), and
// on a stop (Ctrl-Z, SIGTSTP): the terminal given back, the process stopped,
// and when it is continued the terminal taken again and the screen drawn
// again. The console and the file operations call it; a loop that runs long
// without them may too.
void CheckBreak();
bool BreakPending();

// Ends the run as Ctrl-Break does: "^C" and a line end on the console (on a
// terminal the rest of the line erased first), waiting keys discarded,
// status 255.
[[noreturn]] void EndAsBreak();

// Files that exist only while they are being written: removed by every end of
// the process that comes before they are finished (ForgetUnfinishedFile).
void RegisterUnfinishedFile(const std::string& hostPath);
void ForgetUnfinishedFile(const std::string& hostPath);

}  // namespace Console
