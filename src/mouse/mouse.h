// QWmouse: the mouse driver object `Mouse`, and `MouseKey`, which turns mouse
// movement and buttons into the key codes of the cursor keys, Enter and
// Escape. The driver is only polled; no driver event handler is installed.
#pragma once

#include <bitset>
#include <cstdint>

#include "pc/regs.h"

namespace QWmouse {

// A set of the 256 key codes; the same type as the key reader's sets.
using KeySet = std::bitset<256>;

// The mouse as the driver reports it. Every driver call goes through `Regs`
// with only the words the call needs set; the others keep what the previous
// call left in them.
struct MouseDevice {
  bool Present = false;        // the driver's reset answered a nonzero status
  uint16_t ButtonCount = 0;    // as the reset reported it
  RegisterBlock Regs;          // the one register block of every driver call
  uint16_t IntNo = 0;          // the driver's interrupt, 51 (33h)
  uint16_t Irq = 0;            // the mouse's interrupt request line; 0 when unknown
  uint16_t MouseType = 0;      // the driver's mouse type code; 0 when unknown
  uint16_t DriverVersion = 0;  // major version high byte, minor low; 0 when unknown
  uint16_t MsgLanguage = 0;    // the driver's message language
  int16_t X = 0;               // last known pointer position in driver units,
  int16_t Y = 0;               //   Y growing downwards
  uint16_t ButtonState = 0;    // last known buttons: bit 0 left, bit 1 right

  // The constructor: detects the driver (Reset) and, when one is present,
  // asks for its version, mouse type, interrupt line and message language
  // and places the pointer at (x, y). Without a driver only IntNo, Present
  // and ButtonCount are set.
  void Init(int16_t x, int16_t y);

  // Driver function 0: sets Present and ButtonCount.
  void Reset();

  // Driver function 3: refreshes X, Y and ButtonState; nothing when not
  // Present. A coordinate beyond 32767 is out of range: run-time error 201.
  void ReadStatus();

  // Driver function 4: moves the pointer to (x, y) and records it in X and Y
  // with ButtonState 0; nothing when not Present. A negative x or y is out
  // of range: run-time error 201.
  void SetPosition(int16_t x, int16_t y);

  // X, Y and ButtonState as stored; no driver call.
  int16_t PosX() const { return X; }
  int16_t PosY() const { return Y; }
  uint16_t Buttons() const { return ButtonState; }
};

// The mouse, created by the start-up.
inline MouseDevice Mouse;
// The reference position MouseKey measures moves against; 100 each when the
// program starts, changed only by MouseKey.
inline uint16_t MouseRefX = 100;
inline uint16_t MouseRefY = 100;

// Sets `key` from the mouse: a vertical move of 7 or more from the reference
// gives cursor down (24) or up (5), a horizontal one right (4) or left (19),
// smaller moves 0 while they add up; the pointer goes back to 100 on an axis
// that reaches 0, or 190 down or 300 across. Any button then gives Enter (13)
// for the left one alone, else Escape (27), followed by a 100 ms wait. A key
// not in `allowed` comes back as 0. A reference that would become negative is
// out of range: run-time error 201.
void MouseKey(uint8_t& key, const KeySet& allowed);

// The module's start-up: `Mouse.Init` with (320, 200), from the state the
// program is loaded with (references at 100), so running it again starts the
// module over.
void StartUp();

}  // namespace QWmouse
