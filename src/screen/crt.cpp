#include "screen/crt.h"

#include "console/sound.h"
#include "pc/timer.h"

namespace QWcrt {

void StartUp() {
  DetectVideo();
  SetCursorStyle(3);  // the adapter's normal underline cursor
  WholeScreen.Init(1, 1, ScreenWidth, ScreenHeight);
}

void ErrorClick() {
  // A silent tone (the plain stream) takes no time either: a thousand
  // refused bytes from a pipe cost nothing.
  if (!Console::ToneHeard()) return;
  Console::ToneOn(3712);
  Pc::WaitMs(25);
  Console::ToneOff();
}

}  // namespace QWcrt
