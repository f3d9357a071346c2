#include <time.h>

#include <cerrno>

#include "console/con.h"
#include "console/process.h"
#include "console/sound.h"

namespace Console {
namespace {

void (*waitHandler)(uint16_t) = nullptr;

}  // namespace

void ToneOn(uint16_t hz) {
  if (hz <= 18) return;
  SoundBell();
}

void ToneOff() {}

void WaitMs(uint16_t ms) {
  if (waitHandler) {
    waitHandler(ms);
    return;
  }
  timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) CheckBreak();
  CheckBreak();
}

void SetWaitHandler(void (*handler)(uint16_t ms)) {
  waitHandler = handler;
}

}  // namespace Console
