// The emulated video adapter: the current video mode and the cursor shape,
// as the video BIOS service (interrupt 10h) reports and sets them. The
// terminal renderer reads both: the mode chooses colours or monochrome
// renditions, the shape the terminal's cursor.
#pragma once

#include <cstdint>

namespace Console {

// 3 (80 x 25 colour text), or 7 (monochrome) when the terminal shows no
// colours (no TERM, TERM=dumb, a VT-series terminal). A test handler for
// interrupt 10h may answer otherwise; this is the emulation's own state.
uint8_t CurrentVideoMode();

// The cursor shape word last set through interrupt 10h, function 01h: high
// byte the start scan line (bit 5 hides the cursor), low byte the end line.
uint16_t CurrentCursorShape();
void SetCurrentCursorShape(uint16_t shape);

// Test seam and reset: forget the detected mode and shape.
void ResetVideo();

}  // namespace Console
