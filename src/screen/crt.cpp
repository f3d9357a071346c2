#include "screen/crt.h"

#include "console/sound.h"

namespace QWcrt {

void StartUp() {}

void ErrorClick() {
  Console::ToneOn(3712);
  Console::WaitMs(25);
  Console::ToneOff();
}

}  // namespace QWcrt
