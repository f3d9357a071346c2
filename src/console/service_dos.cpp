// DOS (interrupt 21h): version (30h), country (38h), time (2Ch), date (2Ah).
#include "console/service.h"

namespace Console {

void DosService(RegisterBlock& regs) {
  switch (HighByte(regs.AX)) {
    case 0x30:  // version: AL major, AH minor
      regs.AX = MakeWord(0, 5);
      break;
    default:
      NotEmulated(regs);
  }
}

}  // namespace Console
