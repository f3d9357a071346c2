/*
 * Rings the bell for tones above 18 Hz; stopping does nothing.
 */
#include "console/con.h"
#include "console/sound.h"

namespace Console {
void ToneOn(uint16_t hz) {
  if (hz <= 18) return;
  SoundBell();
}

void ToneOff() {}

}  // namespace Console
