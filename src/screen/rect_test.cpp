// The screen rectangle object: construction, moves and resizes clamped into
// WholeScreen in their order, dispatch to derived types, and AreaSpec.
#include "screen/rect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pc/service.h"
#include "screen/crt.h"
#include "support/platform.h"

namespace {

using QWcrt::ScreenRect;

// Runs the module's start-up before each test, since MoveTo and Resize clamp against the global
// WholeScreen and would have no 80 x 25 bounds without it.
class RectTest : public QrfTest::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    QWcrt::StartUp();
  }
  // MinWidth and MinHeight are globals that a test may change; putting 3 back keeps a changed
  // minimum from reaching later tests in the same process.
  void TearDown() override {
    QWcrt::MinWidth = 3;
    QWcrt::MinHeight = 3;
    PlatformTest::TearDown();
  }
};

// A corner and a size, not two corners: {71, 21, 10, 5} covers columns 71 to 80 and rows 21 to 25.
struct Placement {
  int16_t x, y, w, h;
};

void ExpectAt(const ScreenRect& r, Placement p, const std::string& what) {
  EXPECT_EQ(r.X, p.x) << what;
  EXPECT_EQ(r.Y, p.y) << what;
  EXPECT_EQ(r.W, p.w) << what;
  EXPECT_EQ(r.H, p.h) << what;
}

TEST_F(RectTest, InitStoresValuesUnclamped) {
  ScreenRect r(-5, 200, 0, -3);
  ExpectAt(r, {-5, 200, 0, -3}, "outside the screen");
  r.Init(2, 3, 4, 5);
  EXPECT_EQ(r.Left(), 2);
  EXPECT_EQ(r.Top(), 3);
  // Edges are inclusive: 2 + 4 - 1 = 5 for the right one, 3 + 5 - 1 = 7 for the bottom one.
  EXPECT_EQ(r.Right(), 5);
  EXPECT_EQ(r.Bottom(), 7);
  EXPECT_EQ(r.Width(), 4);
  EXPECT_EQ(r.Height(), 5);
}

TEST_F(RectTest, ContainsIncludesBothEdgesOnly) {
  const ScreenRect r(10, 5, 6, 4);
  EXPECT_FALSE(r.ContainsX(9));
  EXPECT_TRUE(r.ContainsX(10));
  EXPECT_TRUE(r.ContainsX(15));
  EXPECT_FALSE(r.ContainsX(16));
  EXPECT_FALSE(r.ContainsY(4));
  EXPECT_TRUE(r.ContainsY(5));
  EXPECT_TRUE(r.ContainsY(8));
  EXPECT_FALSE(r.ContainsY(9));
}

TEST_F(RectTest, MoveToClampsLeftEdgeFirst) {
  struct Case {
    Placement start;
    int16_t x, y;
    Placement end;
  };
  // With x = 75 the left edge is on the screen but the right edge, 84, is not, so X becomes 80 -
  // 10 + 1 = 71. For a width of 90 the same step gives 80 - 90 + 1 = -9, and the left edge is not
  // tested again.
  const Case cases[] = {
      {{5, 5, 10, 5}, 0, 0, {1, 1, 10, 5}},
      {{5, 5, 10, 5}, 75, 23, {71, 21, 10, 5}},
      // The far edge is off the screen, and so is the left edge: it goes to 1.
      {{5, 5, 10, 5}, 100, 30, {1, 1, 10, 5}},
      {{5, 5, 10, 5}, 71, 21, {71, 21, 10, 5}},
      {{5, 5, 10, 5}, 72, 22, {71, 21, 10, 5}},
      {{5, 5, 10, 5}, -20, -1, {1, 1, 10, 5}},
      {{5, 5, 80, 25}, 3, 2, {1, 1, 80, 25}},
      // Wider and higher than the screen: the far edge ends on 80 and 25.
      {{1, 1, 90, 30}, 1, 1, {-9, -4, 90, 30}},
  };
  for (const Case& c : cases) {
    ScreenRect r(c.start.x, c.start.y, c.start.w, c.start.h);
    r.MoveTo(c.x, c.y);
    ExpectAt(r, c.end, "MoveTo(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")");
  }
}

TEST_F(RectTest, MoveByMovesFromTheCurrentCorner) {
  struct Case {
    Placement start;
    int16_t dx, dy;
    Placement end;
  };
  // The last case adds up to corner (100, 30), wholly off the screen, so it lands on (1, 1) and
  // not against the far edges.
  const Case cases[] = {
      {{10, 10, 5, 5}, 3, -2, {13, 8, 5, 5}},
      // Right edge on column 80 already: a step right leaves it where it was.
      {{71, 3, 10, 5}, 1, 0, {71, 3, 10, 5}},
      {{1, 1, 10, 5}, -1, -1, {1, 1, 10, 5}},
      {{70, 20, 10, 5}, 30, 10, {1, 1, 10, 5}},
  };
  for (const Case& c : cases) {
    ScreenRect r(c.start.x, c.start.y, c.start.w, c.start.h);
    r.MoveBy(c.dx, c.dy);
    ExpectAt(r, c.end, "MoveBy(" + std::to_string(c.dx) + ", " + std::to_string(c.dy) + ")");
  }
}

TEST_F(RectTest, ResizeKeepsWithinMinimumAndScreen) {
  struct Case {
    Placement start;
    int16_t w, h;
    Placement end;
  };
  // The size is settled before the position: 20 x 10 at (70, 20) would end at column 89 and row
  // 29, so MoveTo pulls the corner to 80 - 20 + 1 = 61 and 25 - 10 + 1 = 16.
  const Case cases[] = {
      {{5, 5, 10, 5}, 1, 1, {5, 5, 3, 3}},
      {{5, 5, 10, 5}, 100, 40, {1, 1, 80, 25}},
      {{5, 5, 10, 5}, 80, 25, {1, 1, 80, 25}},
      {{5, 5, 10, 5}, -7, 3, {5, 5, 3, 3}},
      // Grown past the right and bottom edges: moved back inside.
      {{70, 20, 5, 5}, 20, 10, {61, 16, 20, 10}},
  };
  for (const Case& c : cases) {
    ScreenRect r(c.start.x, c.start.y, c.start.w, c.start.h);
    r.Resize(c.w, c.h);
    ExpectAt(r, c.end, "Resize(" + std::to_string(c.w) + ", " + std::to_string(c.h) + ")");
  }
}

TEST_F(RectTest, ResizeFollowsTheMinimumSettings) {
  QWcrt::MinWidth = 6;
  QWcrt::MinHeight = 2;
  ScreenRect r(5, 5, 10, 5);
  r.Resize(1, 1);
  ExpectAt(r, {5, 5, 6, 2}, "Resize(1, 1) with minimum 6 x 2");
}

TEST_F(RectTest, ResizeByChangesTheCurrentSize) {
  ScreenRect r(10, 10, 6, 4);
  r.ResizeBy(-5, 0);
  ExpectAt(r, {10, 10, 3, 4}, "ResizeBy(-5, 0)");
  // The first call asked for width 1 and stored 3, so this one starts from 3: 3 + 2 = 5, and 4 + 3
  // = 7.
  r.ResizeBy(2, 3);
  ExpectAt(r, {10, 10, 5, 7}, "ResizeBy(2, 3)");
}

// A derived type that overrides MoveTo (and Resize): the inherited MoveBy,
// Resize and ResizeBy reach the overrides.
class RecordingRect : public ScreenRect {
 public:
  using ScreenRect::ScreenRect;
  std::vector<std::string> calls;
  void MoveTo(int16_t x, int16_t y) override {
    // Logged before the snap, so the log holds the column as the caller passed it.
    calls.push_back("MoveTo " + std::to_string(x) + " " + std::to_string(y));
    // Snaps to even columns, then clamps as usual.
    ScreenRect::MoveTo(static_cast<int16_t>(x & ~1), y);
  }
  void Resize(int16_t w, int16_t h) override {
    calls.push_back("Resize " + std::to_string(w) + " " + std::to_string(h));
    // The qualified call avoids recursion, yet the MoveTo inside it is still dispatched and comes
    // back to the override above.
    ScreenRect::Resize(w, h);
  }
};

TEST_F(RectTest, DerivedOverridesAreReachedThroughDispatch) {
  RecordingRect r(10, 10, 6, 4);
  ScreenRect& base = r;
  base.MoveBy(3, 1);
  EXPECT_EQ(r.calls, std::vector<std::string>{"MoveTo 13 11"});
  // The override snaps 13 down to 12, which is then the column the resizes below pass to MoveTo.
  EXPECT_EQ(r.X, 12);
  r.calls.clear();
  base.ResizeBy(1, 1);
  EXPECT_EQ(r.calls, (std::vector<std::string>{"Resize 7 5", "MoveTo 12 11"}));
  EXPECT_EQ(r.W, 7);
  r.calls.clear();
  base.Resize(4, 4);
  EXPECT_EQ(r.calls, (std::vector<std::string>{"Resize 4 4", "MoveTo 12 11"}));
  base.Done();
}

TEST(AreaSpec, FillsNineBytesInOrder) {
  struct Case {
    uint8_t args[7];
    uint8_t bytes[9];
  };
  const Case cases[] = {
      {{3, 2, 78, 24, 1, 0x7F, 0x70}, {3, 2, 78, 24, 1, 0x7F, 0x70, 0, 1}},
      {{1, 2, 4, 24, 2, 0x03, 0x0F}, {1, 2, 4, 24, 2, 0x03, 0x0F, 0, 1}},
  };
  for (const Case& c : cases) {
    QWcrt::AreaSpec spec;
    // A pattern other than the expected values makes a byte that SetAreaSpec leaves unwritten show
    // up.
    std::memset(&spec, 0xAA, sizeof spec);
    const uint8_t* a = c.args;
    QWcrt::SetAreaSpec(spec, a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
    uint8_t bytes[9];
    std::memcpy(bytes, &spec, sizeof bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 9), std::vector<uint8_t>(c.bytes, c.bytes + 9));
  }
}

}  // namespace
