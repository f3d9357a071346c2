// DOS (interrupt 21h): version (30h), country (38h), time (2Ch), date (2Ah).
// The emulated DOS is version 5.00; its national settings and its clock are
// the host's.
#include "pc/clock.h"
#include "pc/country.h"
#include "pc/memory.h"
#include "pc/service.h"

namespace Pc {
namespace {

constexpr uint8_t FarReturn = 0xCB;  // RETF: the whole case-mapping routine

// Function 38h with AL = 0: the current country's buffer to DS:DX, its code
// to BX. DX = FFFFh would set the country instead, which DOS here cannot.
void GetCountryInfo(RegisterBlock& regs) {
  if (LowByte(regs.AX) != 0 || regs.DX == 0xFFFF) {
    NotEmulated(regs);
    return;
  }
  const HostNational host = ReadHostNational();
  const CountryBuffer buffer = MakeCountryBuffer(host);
  // Offsets wrap inside the segment, as DS:DX addressing does on the PC.
  for (size_t i = 0; i < buffer.size(); ++i)
    *MemoryAt(regs.DS, static_cast<uint16_t>(regs.DX + i)) = buffer[i];
  *MemoryAt(CaseMapSeg, CaseMapOff) = FarReturn;
  regs.BX = CountryCodeOf(host.territory);
  regs.Flags &= ~CarryFlag;
}

}  // namespace

void DosService(RegisterBlock& regs) {
  switch (HighByte(regs.AX)) {
    case 0x30:  // version: AL major, AH minor
      regs.AX = MakeWord(0, 5);
      break;
    case 0x38:
      GetCountryInfo(regs);
      break;
    case 0x2C: {  // time: CH hour, CL minute, DH second, DL hundredths
      const DosClock now = HostClockNow();
      regs.CX = MakeWord(now.hour, now.minute);
      regs.DX = MakeWord(now.second, now.hundredths);
      SetLowByte(regs.AX, 0);
      break;
    }
    case 0x2A: {  // date: CX year, DH month, DL day, AL day of the week (0 Sunday)
      const DosClock today = HostClockNow();
      regs.CX = today.year;
      regs.DX = MakeWord(today.month, today.day);
      SetLowByte(regs.AX, today.dayOfWeek);
      break;
    }
    default:
      NotEmulated(regs);
  }
}

}  // namespace Pc
