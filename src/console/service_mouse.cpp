// The mouse driver (interrupt 33h). On a terminal no driver is installed:
// the reset (function 0) answers AX = 0.
#include "console/service.h"

namespace Console {

void MouseService(RegisterBlock& regs) {
  switch (regs.AX) {
    case 0x0000:  // reset and status: not installed
      regs.AX = 0;
      regs.BX = 0;
      break;
    default:
      NotEmulated(regs);
  }
}

}  // namespace Console
