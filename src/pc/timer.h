// The PC's millisecond waits, on the host clock.
#pragma once

#include <cstdint>

namespace Pc {

// Waits `ms` milliseconds without using the processor. A signal that
// interrupts the wait runs the interruption hook (the console acts on a
// Ctrl-Break there), and the hook runs once more when the wait is over.
void WaitMs(uint16_t ms);

// What runs when a wait is interrupted and when it ends; the console sets
// it. `nullptr`: nothing.
void SetWaitInterruptHook(void (*hook)());

// Test seam: routes waits to `handler` (which records them instead of
// waiting); `nullptr` restores real waiting.
void SetWaitHandler(void (*handler)(uint16_t ms));

}  // namespace Pc
