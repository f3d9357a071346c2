// The host terminal behind the console: whether standard input and output
// are terminals, their settings while the program runs, and raw output.
// Only the console subsystem and its tests include this header.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console/keydecoder.h"

namespace Console {

bool OutputIsTerminal();
bool InputIsTerminal();
// True when standard input and standard output are the same terminal.
bool InputAndOutputAreOneTerminal();

// Saves the terminal settings and sets those the program runs with:
// non-canonical input without echo, no output processing (the console writes
// CR LF itself), signals from the keyboard on except while a key is awaited.
// Keys typed ahead stay in the terminal's input (nothing is flushed).
void TakeTerminal();
// Once per run, right after the terminal was first taken: 1 when it is to be
// asked for its cursor style (the screen is drawn on it, it is not the Linux
// console, and its answer comes back on standard input), -1 when it is drawn
// on but cannot answer, 0 otherwise and ever after.
int CursorQuestionDue();
// Restores the saved settings (TCSAFLUSH). Does nothing when nothing was taken.
void GiveBackTerminal();
// GiveBackTerminal for a signal handler: async-signal-safe calls only, and
// the terminal display's reset sequence when the screen was drawn on the terminal.
void GiveBackTerminalFromSignal();
// While a key is awaited, the signal keys are off (ISIG): Ctrl-C is a key
// (code 3), not a signal. Kept when the terminal is taken again after a stop.
void SetTerminalKeyWait(bool waiting);

// True unless the terminal of standard input (else of standard output)
// has another process group than this process's in its foreground: a job
// sent to the background. True without a terminal.
bool TerminalInForeground();

// The terminal's erase byte (VERASE), which is the Backspace key; 127 when
// standard input is not a terminal or has none.
uint8_t TerminalEraseByte();

// Writes all of `bytes` to standard output, retrying after interruptions.
// A closed pipe or another write error drops the output: the console never
// ends a run by itself. Once a Ctrl-Break has arrived (SetOutputBreakCheck),
// a write waits no longer than the output keeps taking bytes: when it
// takes none for StalledOutputMs (a hung terminal, a stalled link), the rest
// is dropped, and later writes send only what it takes at once, so the
// break ends the run however the terminal behaves.
void WriteStandardOutput(std::string_view bytes);
constexpr int StalledOutputMs = 200;

// Tells WriteStandardOutput that a Ctrl-Break has arrived (pending, or the
// run ending by it); the process sets it with its handlers. Null: never.
void SetOutputBreakCheck(bool (*breakArrived)());

// The size of the terminal of standard output; 24 x 80 when it cannot be
// told.
struct TerminalSize {
  int rows = 24;
  int columns = 80;
};
TerminalSize QueryTerminalSize();

// TERM, the name of the terminal type; empty when unset. The only place
// that reads it.
std::string_view TerminalName();

// True when TERM is unset, empty or "dumb": a terminal that takes no
// control sequences, to which the console writes only text.
bool TerminalIsDumb();

// True unless the terminal named `name` (TerminalName) shows no colours: no
// name, a dumb terminal, or a DEC VT-series name (vt52, vt100, vt220, ...)
// without "color" in it. Everything else (xterm, screen, tmux, linux, rxvt,
// ...) shows colours.
bool TerminalShowsColours(std::string_view name);

// True on the Linux console (TERM=linux...), which has its own cursor-shape
// sequence and does not know DECSCUSR.
bool TerminalIsLinuxConsole();

// The family of terminals TERM names, for the keys where they disagree.
TerminalFamily HostTerminalFamily();

// A string capability of the terminal type `termName` from the terminfo
// database; the empty text when the type or the capability is not there.
std::string TerminfoString(std::string_view termName, const char* capability);

// The bytes that set the terminal's cursor style back at the end: the style
// it reported at start-up (DECSCUSR 0 to 6; -1 when it reported none), else
// its terminfo reset for the cursor style (`terminfoReset`, capability Se),
// else the steady block, rxvt's own style, on the rxvt family and DECSCUSR 0
// (the terminal's default) elsewhere.
std::string CursorStyleReset(int reportedStyle, std::string_view terminfoReset,
                             TerminalFamily family);

// The restore sequence for a terminal that reported the cursor style
// `reportedStyle` (-1: none) and has the terminfo reset `terminfoReset`:
// colours, that cursor style (CursorStyleReset), cursor shown, autowrap on.
std::string TerminalRestoreBytes(int reportedStyle, std::string_view terminfoReset,
                                 TerminalFamily family);

// Prepares the restore sequence for a terminal that reported the cursor
// style `reportedStyle` (-1: none), with the terminal type's terminfo reset
// looked up when it reported none. The start-up does it after asking the
// terminal; tests say what their terminal would have reported.
void PrepareTerminalRestore(int reportedStyle);

// The bytes that give a terminal back its colours, cursor style, cursor and
// autowrap, as PrepareTerminalRestore prepared them, from the storage the
// fatal-signal handler sends too; before any preparation,
// UnpreparedTerminalRestore. Sent by the terminal display's Restore.
std::string_view TerminalRestoreSequence();
// The restore sequence of a terminal that reported no style and has no
// terminfo reset (the terminal's default cursor style).
inline constexpr char UnpreparedTerminalRestore[] =
    "\x1b[0m"    // colours and attributes to the terminal's defaults
    "\x1b[0 q"   // DECSCUSR 0: the terminal's default cursor style
    "\x1b[?25h"  // cursor shown
    "\x1b[?7h";  // autowrap on
// The restore sequence for the Linux console.
inline constexpr char LinuxConsoleResetSequence[] =
    "\x1b[0m"    // colours and attributes to the console's defaults
    "\x1b[?0c"   // cursor shape: the console's default
    "\x1b[?25h"  // cursor shown
    "\x1b[?7h";  // autowrap on

}  // namespace Console
