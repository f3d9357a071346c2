/*
 * Sleeps on the host clock and resumes after each signal with the time still left. An installed
 * wait handler replaces the whole wait, interruption hook included.
 */
#include <time.h>

#include <cerrno>

#include "pc/timer.h"

namespace Pc {
namespace {

struct TimerState {
  void (*waitHandler)(uint16_t) = nullptr;
  void (*interruptHook)() = nullptr;
};

TimerState& State() {
  static TimerState state;
  return state;
}

void Interrupted() {
  if (State().interruptHook) State().interruptHook();
}

}  // namespace

void WaitMs(uint16_t ms) {
  if (State().waitHandler) {
    State().waitHandler(ms);
    return;
  }
  // nanosleep needs nanoseconds below one thousand million: 1500 ms splits into 1 s and 500000000
  // ns.
  timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) Interrupted();
  Interrupted();
}

void SetWaitInterruptHook(void (*hook)()) {
  State().interruptHook = hook;
}

void SetWaitHandler(void (*handler)(uint16_t ms)) {
  State().waitHandler = handler;
}

}  // namespace Pc
