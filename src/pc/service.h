// Software-interrupt services of the emulated PC: the video BIOS (10h), DOS
// (21h) and the mouse driver (33h), dispatched to emulations on the host.
#pragma once

#include <cstdint>

#include "pc/regs.h"

namespace Pc {

// Raises software interrupt `interrupt` with the registers of `regs` and
// stores the registers and flags it leaves back into `regs`. A function that
// is not emulated returns with the carry flag set and every other register
// unchanged.
void ServiceCall(uint8_t interrupt, RegisterBlock& regs);

using ServiceHandler = void (*)(RegisterBlock& regs);

// Test seam: routes one interrupt to `handler` (a scripted mouse driver, a
// monochrome video mode, a fixed clock). `nullptr` restores the emulation.
void SetServiceHandler(uint8_t interrupt, ServiceHandler handler);

// Restores the default emulation of every interrupt.
void ResetServiceHandlers();

// The emulations themselves, one per interrupt (service_*.cpp).
void VideoService(RegisterBlock& regs);  // 10h
void DosService(RegisterBlock& regs);    // 21h
void MouseService(RegisterBlock& regs);  // 33h

// What a call of a function that is not emulated leaves behind.
inline void NotEmulated(RegisterBlock& regs) {
  regs.Flags |= CarryFlag;
}

}  // namespace Pc
