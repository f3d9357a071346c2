// The speaker: a tone is the display's bell (con.h), a tone of 18 Hz and
// below none.
#include "console/sound.h"

#include "console/con.h"

namespace Console {
void ToneOn(uint16_t hz) {
  if (hz <= 18) return;
  SoundBell();
}

void ToneOff() {}

bool ToneHeard() {
  return BellHeard();
}

}  // namespace Console
