// The cursor style given back at the end, by what the terminal told.
#include "console/terminal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Console::CursorStyleReset;
using Console::TerminalFamily;

TEST(CursorStyleReset, TheReportedStyleElseTerminfoElseTheFamilysDefault) {
  struct Case {
    const char* name;
    // -1 stands for no report. 0 is a real report and must not be taken for a missing one: on Rxvt
    // it gives "\x1b[0 q", where -1 without a terminfo string gives "\x1b[2 q".
    int reported;
    // Empty when terminfo has nothing to give. The 60-character string is passed over as if it
    // were empty, so that row ends at style 0.
    std::string terminfoReset;
    // Decides only where neither value above is usable: Xterm then gets style 0, Rxvt style 2.
    TerminalFamily family;
    std::string bytes;
  };
  const Case cases[] = {
      {"reported", 2, "", TerminalFamily::Xterm, "\x1b[2 q"},
      {"reported before terminfo", 6, "\x1b[4 q", TerminalFamily::Xterm, "\x1b[6 q"},
      {"reported 0", 0, "", TerminalFamily::Rxvt, "\x1b[0 q"},
      {"terminfo", -1, "\x1b[4 q", TerminalFamily::Xterm, "\x1b[4 q"},
      {"terminfo on rxvt", -1, "\x1b[3 q", TerminalFamily::Rxvt, "\x1b[3 q"},
      {"nothing: the terminal's default", -1, "", TerminalFamily::Xterm, "\x1b[0 q"},
      {"nothing on rxvt: its steady block", -1, "", TerminalFamily::Rxvt, "\x1b[2 q"},
      {"a reported style out of range", 7, "", TerminalFamily::Xterm, "\x1b[0 q"},
      {"an overlong terminfo reset", -1, std::string(60, 'x'), TerminalFamily::Xterm, "\x1b[0 q"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CursorStyleReset(c.reported, c.terminfoReset, c.family), c.bytes) << c.name;
}

TEST(TerminalShowsColours, UnlessItIsDumbOrAPlainVtSeriesTerminal) {
  struct Case {
    const char* term;
    bool colours;
  };
  // The prefix "vt" must not decide by itself: "vt100" is without colours, yet "vt100-color" and
  // "vte" have them. An empty name counts as no colours.
  const Case cases[] = {
      {"", false},           {"dumb", false},          {"vt100", false},       {"vt220", false},
      {"vt52", false},       {"xterm-256color", true}, {"xterm", true},        {"linux", true},
      {"screen", true},      {"tmux-256color", true},  {"rxvt-unicode", true}, {"vte", true},
      {"vt100-color", true},
  };
  for (const Case& c : cases) EXPECT_EQ(Console::TerminalShowsColours(c.term), c.colours) << c.term;
}

}  // namespace
