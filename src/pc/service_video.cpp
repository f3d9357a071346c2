// The video BIOS (interrupt 10h): the current mode (AH=0Fh) and the cursor
// type (AH=01h). The terminal display shows the cursor type at its next sync.
#include "pc/service.h"
#include "pc/video.h"

namespace Pc {
namespace {

struct VideoState {
  uint8_t mode = ColourTextMode;
  uint16_t cursorShape = 0x0607;  // the colour adapter's cursor after power-on
};

VideoState& Video() {
  static VideoState state;
  return state;
}

}  // namespace

uint8_t CurrentVideoMode() {
  return Video().mode;
}

void SetAdapterMode(uint8_t mode) {
  Video().mode = mode;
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
    case 0x0F:  // get video mode: AL mode, AH columns, BH active page
      regs.AX = MakeWord(80, CurrentVideoMode());
      SetHighByte(regs.BX, 0);
      regs.Flags &= ~CarryFlag;
      break;
    case 0x01:  // set cursor type: CH start line (bit 5 hides), CL end line
      SetCurrentCursorShape(regs.CX);
      regs.Flags &= ~CarryFlag;
      break;
    default:
      NotEmulated(regs);
  }
}

}  // namespace Pc
