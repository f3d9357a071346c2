// The PC speaker. On a terminal a tone is the terminal's bell; in the plain
// stream it is silent. The waits that time a tone are the PC's (pc/timer.h).
#pragma once

#include <cstdint>

namespace Console {

// Starts a tone of `hz`; 18 Hz and below are ignored.
void ToneOn(uint16_t hz);
void ToneOff();
// False when a tone is silent (the plain stream): a wait that only times
// a tone can be left out.
bool ToneHeard();

}  // namespace Console
