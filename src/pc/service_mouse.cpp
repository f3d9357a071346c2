// The mouse driver (interrupt 33h): reset (0), position and buttons (3), set
// position (4), message language (35, 23h), version, type and IRQ (36, 24h).
// On a terminal no driver is installed: the reset answers AX = 0.
#include <algorithm>

#include "pc/mousedriver.h"
#include "pc/service.h"

namespace Pc {
namespace {

constexpr int MaxX = 639, MaxY = 199;

struct MouseDriver {
  bool installed = false;
  MouseDriverSetup setup;
  int16_t x = 0, y = 0;
  uint16_t buttons = 0;
};

MouseDriver& Driver() {
  static MouseDriver driver;
  return driver;
}

void PlacePointer(int x, int y) {
  Driver().x = static_cast<int16_t>(std::clamp(x, 0, MaxX));
  Driver().y = static_cast<int16_t>(std::clamp(y, 0, MaxY));
}

}  // namespace

void InstallMouseDriver(const MouseDriverSetup& setup) {
  MouseDriver& driver = Driver();
  driver.installed = true;
  driver.setup = setup;
  driver.buttons = setup.buttons;
  PlacePointer(setup.x, setup.y);
}

void RemoveMouseDriver() {
  Driver() = MouseDriver{};
}

bool MouseDriverInstalled() {
  return Driver().installed;
}

void MoveMouse(int x, int y) {
  if (Driver().installed) PlacePointer(x, y);
}

void HoldMouseButtons(uint16_t buttons) {
  if (Driver().installed) Driver().buttons = buttons;
}

int16_t MousePointerX() {
  return Driver().x;
}
int16_t MousePointerY() {
  return Driver().y;
}

void MouseService(RegisterBlock& regs) {
  MouseDriver& driver = Driver();
  if (!driver.installed) {
    if (regs.AX == 0x0000) {  // reset and status: no driver
      regs.AX = 0;
      regs.BX = 0;
    } else {
      NotEmulated(regs);
    }
    return;
  }
  switch (regs.AX) {
    case 0x0000:  // reset and status: AX FFFFh installed, BX buttons; pointer to the centre
      regs.AX = 0xFFFF;
      regs.BX = driver.setup.buttonCount;
      PlacePointer((MaxX + 1) / 2, (MaxY + 1) / 2);
      break;
    case 0x0003:  // position and buttons: BX buttons, CX x, DX y
      regs.BX = driver.buttons;
      regs.CX = static_cast<uint16_t>(driver.x);
      regs.DX = static_cast<uint16_t>(driver.y);
      break;
    case 0x0004:  // set position: CX x, DX y, both signed
      PlacePointer(static_cast<int16_t>(regs.CX), static_cast<int16_t>(regs.DX));
      break;
    case 0x0023:  // message language: BX
      regs.BX = driver.setup.language;
      break;
    case 0x0024:  // version BX, type CH, IRQ CL; a driver without it answers FFFFh
      if (!driver.setup.knowsVersion) {
        regs.AX = 0xFFFF;
        break;
      }
      regs.BX = driver.setup.version;
      regs.CX = MakeWord(driver.setup.mouseType, driver.setup.irq);
      break;
    default:
      NotEmulated(regs);
  }
}

}  // namespace Pc
