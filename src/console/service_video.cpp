// The video BIOS (interrupt 10h): the current mode (AH=0Fh) and the cursor
// type (AH=01h). The terminal renderer shows the cursor type at its next sync.
#include <string_view>

#include "console/service.h"
#include "console/terminal.h"
#include "console/video.h"

namespace Console {
namespace {

struct VideoState {
  bool detected = false;
  uint8_t mode = 3;
  uint16_t cursorShape = 0x0607;  // the colour adapter's cursor after power-on
};

VideoState& Video() {
  static VideoState state;
  return state;
}

constexpr uint8_t ColourTextMode = 3;      // 80 x 25 colour text
constexpr uint8_t MonochromeTextMode = 7;  // 80 x 25 monochrome text

// A terminal that shows no colours gets the monochrome adapter: no TERM, a
// dumb terminal, or a DEC VT-series name (vt52, vt100, vt220, ...) without
// "color" in it. Everything else (xterm, screen, tmux, linux, rxvt, ...)
// shows colours.
uint8_t DetectMode() {
  const std::string_view name = TerminalName();
  if (name.empty() || name == "dumb") return MonochromeTextMode;
  const bool vtSeries =
      name.size() > 2 && name.substr(0, 2) == "vt" && name[2] >= '0' && name[2] <= '9';
  if (vtSeries && name.find("color") == std::string_view::npos) return MonochromeTextMode;
  return ColourTextMode;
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

}  // namespace Console
