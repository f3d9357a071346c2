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
// Keys typed ahead stay in the terminal's input (nothing is flushed). The
// settings are taken only while the process is in the terminal's foreground
// or when `forKeys` (a key is to be read, or is awaited now): a background
// job that reads no key never touches them, and one that must read a key
// stops there (SIGTTOU) until it is brought to the foreground.
void TakeTerminal(bool forKeys = false);
// True while the settings are taken.
bool TerminalTaken();
// Once per run, when the terminal is first taken for a key: 1 when it is to
// be asked for its cursor style (the screen is drawn on it, its type takes
// the question, and its answer comes back on standard input), -1 when it is
// drawn on but is not asked, 0 otherwise and ever after.
int CursorQuestionDue();
// Restores the saved settings (TCSAFLUSH). Does nothing when nothing was taken.
void GiveBackTerminal();
// GiveBackTerminal for a signal handler: async-signal-safe calls only, and
// the terminal display's reset sequence when the screen was drawn on the terminal.
void GiveBackTerminalFromSignal();
// While a key is awaited, the signal keys are off (ISIG): Ctrl-C is a key
// (code 3), not a signal. Kept when the terminal is taken again after a stop.
void SetTerminalKeyWait(bool waiting);

// The keys typed before the terminal was first taken, still in its input:
// the terminal driver read them with the settings then in force. `bytes` of
// them are queued; `lineFeedIsEnter` when those settings turned the Enter
// key's carriage return into a line feed (ICRNL), so a line feed among them
// is Enter.
struct TypedAhead {
  size_t bytes = 0;
  bool lineFeedIsEnter = false;
};
TypedAhead TypedAheadInput();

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

// The dialogue terminal: when standard output is not a terminal but
// standard input is the process's controlling terminal, that terminal
// (/dev/tty), opened once, for the question and the editor to be shown on
// while the output goes elsewhere. False when there is none (no controlling
// terminal, standard input not a terminal, or TERM dumb).
bool OpenDialogueTerminal();
// Writes to the terminal the screen is drawn on: the dialogue terminal when
// it is open, else standard output.
void WriteDrawnTerminal(std::string_view bytes);

// The size of the terminal the screen is drawn on (the dialogue terminal
// when it is open, else standard output); 24 x 80 when it cannot be told.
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

// True when a terminal of type `name` is asked for its cursor style:
// not a dumb one, not one terminfo does not know (`known`), and not GNU
// screen (`screenSession`: STY set, or TERM screen...), which passes the
// question through to the terminal outside it, where it shows as text;
// tmux (`tmux`: TMUX set, often with TERM screen) answers it itself.
bool TerminalTakesCursorQuestion(std::string_view name, bool known, bool screenSession, bool tmux);

// True when the terminfo database has an entry for the terminal type `name`.
bool TerminfoKnows(std::string_view name);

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
// colours, that cursor style (CursorStyleReset) when `withStyle` (the run
// changed the cursor's shape), cursor shown, autowrap on.
std::string TerminalRestoreBytes(int reportedStyle, std::string_view terminfoReset,
                                 TerminalFamily family, bool withStyle = true);

// Prepares the restore sequence for a terminal that reported the cursor
// style `reportedStyle` (-1: none), with the terminal type's terminfo reset
// looked up when it reported none. Done when the terminal is asked and again
// when it answers; tests say what their terminal would have reported.
void PrepareTerminalRestore(int reportedStyle);

// True when the restore sequence was prepared with a style the terminal
// reported: the run can show cursor shapes of its own and give the
// terminal's back exactly.
bool CursorStyleReported();

// The display has sent (`changed`) a cursor shape of the run's own, or gave
// the terminal its own back: the restore sequence holds the cursor style only
// while the terminal shows one of the run's shapes, so a terminal whose
// shape the run never changed keeps its style exactly (a blinking one that
// the terminal cannot report included).
void NoteCursorShapeChanged(bool changed);

// The bytes that give a terminal back its colours, cursor style (when the
// run changed it), cursor and autowrap, as PrepareTerminalRestore prepared
// them, from the storage the fatal-signal handler sends too; before any
// preparation, UnpreparedTerminalRestore. Sent by the terminal display's Restore.
std::string_view TerminalRestoreSequence();
// The restore sequence of a terminal that reported no style and has no
// terminfo reset (the terminal's default cursor style).
inline constexpr char UnpreparedTerminalRestore[] =
    "\x1b[0m"    // colours and attributes to the terminal's defaults
    "\x1b[0 q"   // DECSCUSR 0: the terminal's default cursor style
    "\x1b[?25h"  // cursor shown
    "\x1b[?7h";  // autowrap on
// The restore sequence when the run never changed the cursor's shape.
inline constexpr char RestoreWithoutStyle[] =
    "\x1b[0m"    // colours and attributes to the terminal's defaults
    "\x1b[?25h"  // cursor shown
    "\x1b[?7h";  // autowrap on
// The restore sequence for the Linux console.
inline constexpr char LinuxConsoleResetSequence[] =
    "\x1b[0m"    // colours and attributes to the console's defaults
    "\x1b[?0c"   // cursor shape: the console's default
    "\x1b[?25h"  // cursor shown
    "\x1b[?7h";  // autowrap on

}  // namespace Console
