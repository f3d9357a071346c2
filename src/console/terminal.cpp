// The pure parts of the terminal module: what TERM names, and the bytes
// that give a terminal back. The host side is terminal-posix.cpp.
#include "console/terminal.h"

#include <cstdlib>
#include <string>

namespace Console {
namespace {

// A terminfo reset longer than this is not taken (and would not fit the
// restore sequence's fixed storage).
constexpr size_t MaxTerminfoReset = 48;

}  // namespace

std::string CursorStyleReset(int reportedStyle, std::string_view terminfoReset,
                             TerminalFamily family) {
  if (reportedStyle >= 0 && reportedStyle <= 6)
    return "\x1b[" + std::to_string(reportedStyle) + " q";  // DECSCUSR: that style
  if (!terminfoReset.empty() && terminfoReset.size() <= MaxTerminfoReset)
    return std::string(terminfoReset);
  // rxvt draws DECSCUSR 0 as a blinking block, not as its own steady one.
  return family == TerminalFamily::Rxvt ? "\x1b[2 q" : "\x1b[0 q";
}

std::string TerminalRestoreBytes(int reportedStyle, std::string_view terminfoReset,
                                 TerminalFamily family, bool withStyle) {
  return "\x1b[0m"  // colours and attributes to the terminal's defaults
         + (withStyle ? CursorStyleReset(reportedStyle, terminfoReset, family) : std::string()) +
         "\x1b[?25h"  // cursor shown
         "\x1b[?7h";  // autowrap on
}

bool TerminalTakesCursorQuestion(std::string_view name, bool known, bool screenSession, bool tmux) {
  if (name.empty() || name == "dumb" || !known) return false;
  const bool gnuScreen = (screenSession || name.starts_with("screen")) && !tmux;
  return !gnuScreen;
}

std::string_view TerminalName() {
  const char* term = std::getenv("TERM");
  return term ? term : "";
}

bool TerminalIsDumb() {
  const std::string_view term = TerminalName();
  return term.empty() || term == "dumb";
}

bool TerminalShowsColours(std::string_view name) {
  if (name.empty() || name == "dumb") return false;
  const bool vtSeries =
      name.size() > 2 && name.substr(0, 2) == "vt" && name[2] >= '0' && name[2] <= '9';
  return !vtSeries || name.find("color") != std::string_view::npos;
}

bool TerminalIsLinuxConsole() {
  return TerminalName().starts_with("linux");
}

TerminalFamily HostTerminalFamily() {
  const std::string_view term = TerminalName();
  if (term.starts_with("rxvt") || term.starts_with("Eterm")) return TerminalFamily::Rxvt;
  if (TerminalIsLinuxConsole()) return TerminalFamily::LinuxConsole;
  return TerminalFamily::Xterm;
}

}  // namespace Console
