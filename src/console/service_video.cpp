// The video BIOS (interrupt 10h): the current mode (AH=0Fh) and the cursor
// type (AH=01h).
#include <cstdlib>
#include <cstring>

#include "console/service.h"
#include "console/video.h"

namespace Console {
namespace {

struct VideoState {
  bool detected = false;
  uint8_t mode = 3;
  uint16_t cursorShape = 0x0607;
};

VideoState& Video() {
  static VideoState state;
  return state;
}

// A terminal that shows no colours gets the monochrome adapter.
uint8_t DetectMode() {
  const char* term = std::getenv("TERM");
  if (!term || !*term || std::strcmp(term, "dumb") == 0 || std::strncmp(term, "vt100", 5) == 0 ||
      std::strncmp(term, "vt52", 4) == 0)
    return 7;
  return 3;
}

}  // namespace

uint8_t CurrentVideoMode() {
  VideoState& v = Video();
  if (!v.detected) {
    v.mode = DetectMode();
    v.detected = true;
  }
  return v.mode;
}

uint16_t CurrentCursorShape() {
  return Video().cursorShape;
}
void SetCurrentCursorShape(uint16_t shape) {
  Video().cursorShape = shape;
}
void ResetVideo() {
  Video() = VideoState{};
}

void VideoService(RegisterBlock& regs) {
  switch (HighByte(regs.AX)) {
    case 0x0F:  // get video mode: AL mode, AH columns
      regs.AX = MakeWord(80, CurrentVideoMode());
      regs.Flags &= ~CarryFlag;
      break;
    case 0x01:  // set cursor type: CH start line, CL end line
      SetCurrentCursorShape(regs.CX);
      regs.Flags &= ~CarryFlag;
      break;
    default:
      NotEmulated(regs);
  }
}

}  // namespace Console
