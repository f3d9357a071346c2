// The emulated video adapter: the current video mode and the cursor shape,
// as the video BIOS service (interrupt 10h) reports and sets them. The
// terminal display reads both: the mode chooses colours or monochrome
// renditions, the shape the terminal's cursor.
#pragma once

#include <cstdint>

#include "pc/memory.h"

namespace Pc {

constexpr uint8_t ColourTextMode = 3;      // 80 x 25 colour text
constexpr uint8_t MonochromeTextMode = 7;  // 80 x 25 monochrome text

// The text mode of the adapter: colour (3) unless the host's display set the
// monochrome one. A test handler for interrupt 10h may answer otherwise; this
// is the emulation's own state.
uint8_t CurrentVideoMode();

// The host's display chooses the adapter: the monochrome mode for a
// terminal that shows no colours.
void SetAdapterMode(uint8_t mode);

// The cursor shape word last set through interrupt 10h, function 01h: high
// byte the start scan line (bit 5 hides the cursor), low byte the end line.
uint16_t CurrentCursorShape();
void SetCurrentCursorShape(uint16_t shape);

// The segment of the text screen of the current mode: B000h in the
// monochrome mode 7, else B800h.
inline uint16_t ActiveScreenSeg() {
  return CurrentVideoMode() == MonochromeTextMode ? MonoScreenSeg : ColourScreenSeg;
}

// Test seam and reset: the colour mode and the power-on shape.
void ResetVideo();

}  // namespace Pc
