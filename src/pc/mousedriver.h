// The emulated mouse driver behind interrupt 33h. A terminal has none: until
// a driver is installed (a test does it) the reset answers AX = 0. An
// installed driver keeps a pointer position (0..639 across, 0..199 down, in
// single units: no rounding to text cells) and the buttons held, both of which
// the installer scripts.
#pragma once

#include <cstdint>

namespace Pc {

// What an installed driver reports about itself and its mouse.
struct MouseDriverSetup {
  uint16_t buttonCount = 2;   // function 0, BX
  uint16_t version = 0x0800;  // function 36, BX: major version high, minor low
  uint8_t mouseType = 2;      // function 36, CH: 1 bus, 2 serial, 3 InPort, 4 PS/2, 5 HP
  uint8_t irq = 4;            // function 36, CL
  bool knowsVersion = true;   // false: function 36 answers AX = 0FFFFh
  uint16_t language = 0;      // function 35, BX: 0 English
  int16_t x = 320, y = 100;   // pointer position before the first reset
  uint16_t buttons = 0;       // bit 0 left, bit 1 right, bit 2 middle
};

// Installs a driver as `setup` describes it, replacing any before it.
void InstallMouseDriver(const MouseDriverSetup& setup = {});

// Removes the driver: the mouse is absent again, as on a terminal.
void RemoveMouseDriver();

bool MouseDriverInstalled();

// Moves the mouse to (x, y), clipped to the driver's range. Nothing without a driver.
void MoveMouse(int x, int y);

// The buttons now held (bit 0 left, bit 1 right, bit 2 middle). Nothing
// without a driver.
void HoldMouseButtons(uint16_t buttons);

// Where the driver's pointer is; (0, 0) without a driver.
int16_t MousePointerX();
int16_t MousePointerY();

}  // namespace Pc
