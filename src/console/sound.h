// The PC speaker and millisecond waits. On a terminal a tone is the
// terminal's bell; in the plain stream it is silent.
#pragma once

#include <cstdint>

namespace Console {

// Starts a tone of `hz`; 18 Hz and below are ignored.
void ToneOn(uint16_t hz);
void ToneOff();

// Waits `ms` milliseconds without using the processor; a Ctrl-Break during
// the wait ends the process.
void WaitMs(uint16_t ms);

// Test seam: routes waits to `handler` (which records them instead of
// waiting); `nullptr` restores real waiting.
void SetWaitHandler(void (*handler)(uint16_t ms));

}  // namespace Console
