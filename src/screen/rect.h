// QWcrt: the screen rectangle object, a rectangle of text-screen cells that
// is placed, moved and resized while it stays inside the screen, with
// WholeScreen, the module's instance for the whole 80 x 25 screen that bounds
// every clamping; and AreaSpec, a nine-byte record with the operation that
// fills it.
#pragma once

#include <cstdint>

namespace QWcrt {

// A rectangle of cells: X, Y the column and row of its top left corner
// (counted from 1), W, H its width and height. All arithmetic is signed
// 16-bit; sums that leave that range wrap.
//
// MoveBy and Resize call MoveTo, and ResizeBy calls Resize, through dispatch:
// a derived type that overrides MoveTo or Resize changes them too.
class ScreenRect {
 public:
  int16_t X = 0;
  int16_t Y = 0;
  int16_t W = 0;
  int16_t H = 0;

  // An object whose constructor has not run yet: every field 0.
  ScreenRect() = default;
  // Constructs with Init.
  ScreenRect(int16_t x, int16_t y, int16_t w, int16_t h) { Init(x, y, w, h); }
  virtual ~ScreenRect() = default;

  // The constructor: sets X, Y, W, H to the values unchanged, without clamping.
  void Init(int16_t x, int16_t y, int16_t w, int16_t h);
  // The destructor: ends the object's use; it holds nothing to give back.
  virtual void Done();

  // Places the top left corner at (x, y), then clamps into WholeScreen: a
  // left (top) edge off the screen on either side goes to column (row) 1 and
  // only then is a right (bottom) edge beyond the screen pulled back onto its
  // last column (row). A rectangle at most as large as the screen ends wholly
  // inside it; a larger one ends on the last column (row), its left (top)
  // edge off the screen.
  virtual void MoveTo(int16_t x, int16_t y);
  // MoveTo(Left + dx, Top + dy).
  virtual void MoveBy(int16_t dx, int16_t dy);
  // Sets the size to (w, h), each raised to MinWidth / MinHeight and then
  // limited to the size of WholeScreen, then re-clamps the position with
  // MoveTo(Left, Top).
  virtual void Resize(int16_t w, int16_t h);
  // Resize(Width + dw, Height + dh).
  virtual void ResizeBy(int16_t dw, int16_t dh);

  int16_t Left() const { return X; }
  int16_t Top() const { return Y; }
  int16_t Right() const { return static_cast<int16_t>(X + W - 1); }
  int16_t Bottom() const { return static_cast<int16_t>(Y + H - 1); }
  int16_t Width() const { return W; }
  int16_t Height() const { return H; }
  // True when Left <= column <= Right (Top <= row <= Bottom).
  bool ContainsX(int16_t column) const { return Left() <= column && column <= Right(); }
  bool ContainsY(int16_t row) const { return Top() <= row && row <= Bottom(); }
};

// The whole screen, (1, 1) to (80, 25), built by the module's start-up; the
// bounds of every clamping. Nothing changes it afterwards.
inline ScreenRect WholeScreen;

// The smallest width and height that Resize accepts (settings, 3 each).
inline int16_t MinWidth = 3;
inline int16_t MinHeight = 3;

// A nine-byte record: seven values as given, then the module's default for a
// selector of three values (0 to 2) and the module's default for a flag.
struct AreaSpec {
  uint8_t Values[7];
  uint8_t Selector;
  bool Flag;
};
static_assert(sizeof(AreaSpec) == 9);

constexpr uint8_t DefaultAreaSelector = 0;
constexpr bool DefaultAreaFlag = true;

// Fills `spec`: bytes 0 to 6 from the seven values in order (the sixth and
// seventh are attribute bytes), byte 7 with the default selector 0 and byte 8
// with the default flag, true.
void SetAreaSpec(AreaSpec& spec, uint8_t v1, uint8_t v2, uint8_t v3, uint8_t v4, uint8_t v5,
                 uint8_t attr1, uint8_t attr2);

}  // namespace QWcrt
