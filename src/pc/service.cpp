/*
 * Routes each emulated software interrupt through a table of three replaceable handlers, in which
 * an empty slot stands for the default emulation. An interrupt without a slot ends in NotEmulated.
 */
#include "pc/service.h"

namespace Pc {
namespace {

struct Handlers {
  ServiceHandler video = nullptr, dos = nullptr, mouse = nullptr;
};

Handlers& Installed() {
  static Handlers handlers;
  return handlers;
}

ServiceHandler* Slot(uint8_t interrupt) {
  switch (interrupt) {
    case 0x10:
      return &Installed().video;
    case 0x21:
      return &Installed().dos;
    case 0x33:
      return &Installed().mouse;
    default:
      return nullptr;
  }
}

ServiceHandler DefaultFor(uint8_t interrupt) {
  switch (interrupt) {
    case 0x10:
      return VideoService;
    case 0x21:
      return DosService;
    case 0x33:
      return MouseService;
    default:
      return NotEmulated;
  }
}

}  // namespace

void SetServiceHandler(uint8_t interrupt, ServiceHandler handler) {
  if (ServiceHandler* slot = Slot(interrupt)) *slot = handler;
}

void ResetServiceHandlers() {
  Installed() = Handlers{};
}

void ServiceCall(uint8_t interrupt, RegisterBlock& regs) {
  ServiceHandler* slot = Slot(interrupt);
  // The default is chosen at call time: 21h with a null slot reaches DosService, while 15h has no
  // slot at all and gets NotEmulated.
  ServiceHandler handler = slot && *slot ? *slot : DefaultFor(interrupt);
  handler(regs);
}

}  // namespace Pc
