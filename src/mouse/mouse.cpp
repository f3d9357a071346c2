#include "mouse/mouse.h"

#include <cstdlib>

#include "pc/fault.h"
#include "pc/service.h"
#include "pc/timer.h"

namespace QWmouse {
namespace {

constexpr uint16_t MouseInt = 0x33;

// Key codes, as the key reader gives them for the keys they stand for.
constexpr uint8_t KeyUp = 5, KeyDown = 24, KeyLeft = 19, KeyRight = 4;
constexpr uint8_t KeyEnter = 13, KeyEscape = 27;

constexpr int MinMove = 7;   // units a move needs before it is a key
constexpr int Centre = 100;  // where the pointer goes back to on an axis
constexpr int BottomEdge = 190, RightEdge = 300;
constexpr uint16_t ButtonWaitMs = 100;

void Call(MouseDevice& mouse) {
  Pc::ServiceCall(static_cast<uint8_t>(mouse.IntNo), mouse.Regs);
}

// A driver word taken into a signed 16-bit position.
int16_t Position(uint16_t word) {
  if (word > 0x7FFF) Pc::RunError(201, "ReadStatus");
  return static_cast<int16_t>(word);
}

// A position taken as a new reference, which cannot be negative.
uint16_t Reference(int position) {
  if (position < 0) Pc::RunError(201, "MouseKey");
  return static_cast<uint16_t>(position);
}

}  // namespace

void MouseDevice::Init(int16_t x, int16_t y) {
  IntNo = MouseInt;
  Reset();
  if (!Present) return;
  Regs.AX = 0x0024;  // version, mouse type and interrupt line
  Call(*this);
  if (Regs.AX == 0xFFFF) {
    Irq = MouseType = DriverVersion = 0;
  } else {
    DriverVersion = Regs.BX;
    MouseType = HighByte(Regs.CX);
    Irq = LowByte(Regs.CX);
  }
  Regs.AX = 0x0023;  // message language
  Call(*this);
  MsgLanguage = Regs.BX;
  SetPosition(x, y);
}

void MouseDevice::Reset() {
  Regs.AX = 0x0000;
  Call(*this);
  Present = Regs.AX != 0;
  ButtonCount = Regs.BX;
}

void MouseDevice::ReadStatus() {
  if (!Present) return;
  Regs.AX = 0x0003;
  Call(*this);
  ButtonState = Regs.BX;
  X = Position(Regs.CX);
  Y = Position(Regs.DX);
}

void MouseDevice::SetPosition(int16_t x, int16_t y) {
  if (x < 0 || y < 0) Pc::RunError(201, "SetPosition");
  if (!Present) return;
  Regs.AX = 0x0004;
  Regs.CX = static_cast<uint16_t>(x);
  Regs.DX = static_cast<uint16_t>(y);
  Call(*this);
  X = x;
  Y = y;
  ButtonState = 0;
}

void MouseKey(uint8_t& key, const KeySet& allowed) {
  Mouse.ReadStatus();
  // Positions and references compare and subtract as plain integers.
  if (Mouse.Y != MouseRefY) {
    key = Mouse.Y > MouseRefY ? KeyDown : KeyUp;
    if (std::abs(Mouse.Y - MouseRefY) < MinMove)
      key = 0;  // the reference stays, so small moves add up
    else
      MouseRefY = Reference(Mouse.Y);
    if (Mouse.Y == 0 || Mouse.Y >= BottomEdge) {
      Mouse.SetPosition(Mouse.X, Centre);
      MouseRefY = Centre;
    }
  }
  if (Mouse.X != MouseRefX) {
    key = Mouse.X > MouseRefX ? KeyRight : KeyLeft;
    if (std::abs(Mouse.X - MouseRefX) < MinMove)
      key = 0;
    else
      MouseRefX = Reference(Mouse.X);
    if (Mouse.X == 0 || Mouse.X >= RightEdge) {
      Mouse.SetPosition(Centre, Mouse.Y);
      MouseRefX = Centre;
    }
  }
  if (Mouse.ButtonState != 0) {
    key = Mouse.ButtonState == 1 ? KeyEnter : KeyEscape;
    Pc::WaitMs(ButtonWaitMs);
  }
  if (!allowed.test(key)) key = 0;
}

void StartUp() {
  Mouse = MouseDevice{};
  MouseRefX = MouseRefY = 100;
  Mouse.Init(320, 200);
}

}  // namespace QWmouse
