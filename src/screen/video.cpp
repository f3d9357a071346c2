/*
 * Keeps the video mode, screen segment and cursor shape in globals: DetectVideo fills the first
 * two from the BIOS, and SetCursorStyle later picks its shape by that stored mode.
 */
#include "screen/video.h"

#include "pc/fault.h"
#include "pc/memory.h"
#include "pc/regs.h"
#include "pc/service.h"

namespace QWcrt {

namespace {

constexpr uint8_t VideoInterrupt = 0x10;
constexpr uint8_t GetVideoMode = 0x0F;
constexpr uint8_t SetCursorType = 0x01;
constexpr uint8_t MonochromeMode = 7;

}  // namespace

void DetectVideo() {
  RegisterBlock regs;
  SetHighByte(regs.AX, GetVideoMode);
  Pc::ServiceCall(VideoInterrupt, regs);
  VideoMode = LowByte(regs.AX);
  ScreenSeg = VideoMode == MonochromeMode ? Pc::MonoScreenSeg : Pc::ColourScreenSeg;
}

uint8_t MakeAttr(uint8_t background, uint8_t foreground) {
  // The mod 128 drops the background's top bit, leaving bit 7 to blink: 15 on 15 gives 255 % 128 =
  // 127, 7Fh.
  uint8_t attr = static_cast<uint8_t>(((background % 16) * 16 + foreground % 16) % 128);
  if (foreground >= 16) attr |= 0x80;  // the blink bit
  return attr;
}

uint16_t GetCursorShape() {
  return CursorShape;
}

void SetCursorShape(uint16_t shape) {
  CursorShape = shape;
  RegisterBlock regs;
  SetHighByte(regs.AX, SetCursorType);
  regs.CX = shape;
  Pc::ServiceCall(VideoInterrupt, regs);
}

void SetCursorStyle(int style) {
  // Checked first because style indexes CursorShapes directly.
  if (style < 0 || style >= CursorStyleCount) Pc::RunError(201, "SetCursorStyle");
  const AdapterKind kind = VideoMode == MonochromeMode ? Monochrome : Colour;
  SetCursorShape(CursorShapes[kind][style]);
}

}  // namespace QWcrt
