#include "screen/rect.h"

namespace QWcrt {

namespace {

int16_t Sum(int a, int b) {
  return static_cast<int16_t>(a + b);
}

}  // namespace

void ScreenRect::Init(int16_t x, int16_t y, int16_t w, int16_t h) {
  X = x;
  Y = y;
  W = w;
  H = h;
}

void ScreenRect::Done() {}

void ScreenRect::MoveTo(int16_t x, int16_t y) {
  // The left (top) edge is tested first, so an edge off the screen on either
  // side goes to the first column (row) before the far edge is pulled back.
  X = x;
  if (!WholeScreen.ContainsX(Left())) X = WholeScreen.Left();
  if (!WholeScreen.ContainsX(Right())) X = Sum(WholeScreen.Right() - W, 1);
  Y = y;
  if (!WholeScreen.ContainsY(Top())) Y = WholeScreen.Top();
  if (!WholeScreen.ContainsY(Bottom())) Y = Sum(WholeScreen.Bottom() - H, 1);
}

void ScreenRect::MoveBy(int16_t dx, int16_t dy) {
  MoveTo(Sum(Left(), dx), Sum(Top(), dy));
}

void ScreenRect::Resize(int16_t w, int16_t h) {
  if (w < MinWidth) w = MinWidth;
  W = WholeScreen.Width() >= w ? w : WholeScreen.Width();
  if (h < MinHeight) h = MinHeight;
  H = WholeScreen.Height() >= h ? h : WholeScreen.Height();
  MoveTo(Left(), Top());
}

void ScreenRect::ResizeBy(int16_t dw, int16_t dh) {
  Resize(Sum(Width(), dw), Sum(Height(), dh));
}

void SetAreaSpec(AreaSpec& spec, uint8_t v1, uint8_t v2, uint8_t v3, uint8_t v4, uint8_t v5,
                 uint8_t attr1, uint8_t attr2) {
  const uint8_t values[7] = {v1, v2, v3, v4, v5, attr1, attr2};
  for (int i = 0; i < 7; ++i) spec.Values[i] = values[i];
  spec.Selector = DefaultAreaSelector;
  spec.Flag = DefaultAreaFlag;
}

}  // namespace QWcrt
