// The emulated video adapter: the current video mode and the cursor shape,
// as the video BIOS service (interrupt 10h) reports and sets them.
#pragma once

#include <cstdint>

namespace Console {

// 3 (80 x 25 colour text), or 7 (monochrome) when the terminal shows no
// colours. A test handler for interrupt 10h may answer otherwise; this is
// the emulation's own state.
uint8_t CurrentVideoMode();

// The cursor shape word last set through interrupt 10h, function 01h.
uint16_t CurrentCursorShape();
void SetCurrentCursorShape(uint16_t shape);

// Test seam and reset: forget the detected mode and shape.
void ResetVideo();

}  // namespace Console
