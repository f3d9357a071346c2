// The terminal display: the emulated screen drawn on a terminal, inline
// with the terminal's other output (never the alternate screen).
//
// The emulated cursor starts at column 1 of row 25, on the terminal row where
// the shell left its cursor, and every motion is relative to it (carriage
// return, cursor up and down, column absolute), so the emulated screen stays
// anchored however tall the terminal is. Rows that lie above the terminal's
// top, or that the teletype never reached since the start (they hold the
// shell's earlier output), are not drawn; columns beyond the terminal's width
// are clipped. Teletype writes go out at once; direct writes into screen
// memory at the next sync, which sends only the cells that changed.
#pragma once

#include <memory>
#include <string_view>

#include "console/display.h"

namespace Console {

struct TerminalSetup {
  void (*write)(std::string_view bytes) = nullptr;  // takes each flush's bytes
  int rows = 24;                                    // the terminal's size
  int columns = 80;
  bool linuxConsole = false;  // TERM=linux: its own cursor-shape sequence
  // Rows above the cursor's that are on the terminal from the start: a
  // display that joins a run draws them (Resume) as fresh lines.
  int rowsAbove = 0;
};

// The terminal display over `setup`. Autowrap goes off with the first flush; Restore
// gives back colours, cursor shape, cursor visibility and autowrap.
std::unique_ptr<Display> NewTerminalDisplay(const TerminalSetup& setup);

// The terminal display on the terminal the screen is drawn on (standard
// output, or the dialogue terminal), at its size, with `rowsAbove`.
std::unique_ptr<Display> NewTerminalDisplay(int rowsAbove = 0);

}  // namespace Console
