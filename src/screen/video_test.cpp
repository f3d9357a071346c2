// The video adapter: mode detection through the video BIOS, attribute
// composition, cursor shapes and the range check of the cursor style.
#include "screen/video.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "pc/memory.h"
#include "pc/regs.h"
#include "pc/service.h"
#include "screen/crt.h"
#include "support/platform.h"

namespace {

// A scripted video BIOS: answers `mode` to AH = 0Fh and records every shape
// word set through AH = 01h.
struct ScriptedVideo {
  // Static because Handler is a static function with no object to keep state in; VideoTest resets
  // both before each of its tests.
  static inline uint8_t mode = 3;
  static inline std::vector<uint16_t> shapesSet;
  static void Handler(RegisterBlock& regs) {
    switch (HighByte(regs.AX)) {
      case 0x0F:
        SetLowByte(regs.AX, mode);
        break;
      case 0x01:
        shapesSet.push_back(regs.CX);
        break;
      default:
        // Any other function is answered with the carry flag set and AX unchanged.
        regs.Flags |= CarryFlag;
    }
  }
};

class VideoTest : public QrfTest::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    ScriptedVideo::mode = 3;
    ScriptedVideo::shapesSet.clear();
    Pc::SetServiceHandler(0x10, ScriptedVideo::Handler);
  }
  // Start-up itself sets the normal cursor through the BIOS, so the record is cleared afterwards
  // and holds only what the test does.
  void StartInMode(uint8_t mode) {
    ScriptedVideo::mode = mode;
    QWcrt::StartUp();
    ScriptedVideo::shapesSet.clear();
  }
};

TEST(MakeAttr, ComposesBackgroundForegroundAndBlink) {
  struct Case {
    uint8_t background, foreground, attr;
  };
  // Background 1 with foreground 30 gives 16 + 14 = 1Eh, and 30 >= 16 adds 80h: 9Eh. Background 8
  // with foreground 1 gives 128 + 1, which mod 128 leaves 01h.
  const Case cases[] = {
      {15, 15, 0x7F}, {15, 0, 0x70}, {0, 3, 0x03},  {0, 15, 0x0F},    {4, 15, 0x4F}, {1, 30, 0x9E},
      {7, 7, 0x77},   {8, 1, 0x01},  {0, 16, 0x80}, {255, 255, 0xFF}, {16, 0, 0x00}, {3, 31, 0xBF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QWcrt::MakeAttr(c.background, c.foreground), c.attr)
        << "background " << int(c.background) << ", foreground " << int(c.foreground);
}

struct ModeCase {
  uint8_t mode;
  uint16_t screenSeg;
  uint16_t shapes[5];  // styles 0 to 4
};

// A case as gtest shows it: its video mode.
void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << "mode " << int(c.mode);
}

class VideoModeTest : public VideoTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(VideoModeTest, ChoosesScreenAndCursorShapes) {
  const ModeCase& c = GetParam();
  // Set before StartUp, which asks for the mode while it runs.
  ScriptedVideo::mode = c.mode;
  QWcrt::StartUp();
  EXPECT_EQ(QWcrt::VideoMode, c.mode);
  EXPECT_EQ(QWcrt::ScreenSeg, c.screenSeg);
  // Start-up sets the normal cursor, style 3.
  EXPECT_EQ(QWcrt::GetCursorShape(), c.shapes[3]);
  ASSERT_EQ(ScriptedVideo::shapesSet, std::vector<uint16_t>{c.shapes[3]});

  for (int style = 0; style < 5; ++style) {
    // Clearing for each style lets the check below demand exactly one BIOS call with that style's
    // word.
    ScriptedVideo::shapesSet.clear();
    QWcrt::SetCursorStyle(style);
    EXPECT_EQ(QWcrt::GetCursorShape(), c.shapes[style]) << "style " << style;
    EXPECT_EQ(ScriptedVideo::shapesSet, std::vector<uint16_t>{c.shapes[style]})
        << "style " << style;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, VideoModeTest,
    ::testing::Values(ModeCase{7, 0xB000, {0x0D01, 0x000D, 0x070C, 0x0B0C, 0x2607}},
                      ModeCase{2, 0xB800, {0x0701, 0x0007, 0x0508, 0x0607, 0x2607}},
                      ModeCase{3, 0xB800, {0x0701, 0x0007, 0x0508, 0x0607, 0x2607}},
                      // 640 x 480 graphics counts as colour like any mode but 7.
                      ModeCase{0x12, 0xB800, {0x0701, 0x0007, 0x0508, 0x0607, 0x2607}}),
    [](const auto& info) { return "Mode" + std::to_string(info.param.mode); });

TEST_F(VideoTest, SetCursorShapeRemembersAndSetsTheWord) {
  StartInMode(3);
  QWcrt::SetCursorShape(0x2607);
  EXPECT_EQ(QWcrt::GetCursorShape(), 0x2607);
  EXPECT_EQ(ScriptedVideo::shapesSet, std::vector<uint16_t>{0x2607});
}

TEST_F(VideoTest, GetCursorShapeDoesNotAskTheBios) {
  StartInMode(3);
  RegisterBlock regs;
  // AH = 01h, the function SetCursorShape uses, with a word that differs from the remembered one.
  regs.AX = 0x0100;
  regs.CX = 0x0007;
  Pc::ServiceCall(0x10, regs);  // a shape set behind the module's back
  // Still the colour word of style 3 that start-up set, though the BIOS was last given 0007h.
  EXPECT_EQ(QWcrt::GetCursorShape(), 0x0607);
}

TEST_F(VideoTest, DetectVideoReadsOnlyTheMode) {
  ScriptedVideo::mode = 7;
  // Called without StartUp, so a recorded shape could come only from DetectVideo itself.
  QWcrt::DetectVideo();
  EXPECT_EQ(QWcrt::VideoMode, 7);
  EXPECT_EQ(QWcrt::ScreenSeg, 0xB000);
  EXPECT_TRUE(ScriptedVideo::shapesSet.empty());
  ScriptedVideo::mode = 3;
  // A second call replaces the segment, so nothing sticks from mode 7.
  QWcrt::DetectVideo();
  EXPECT_EQ(QWcrt::ScreenSeg, 0xB800);
}

TEST(VideoStartUp, BuildsTheWholeScreenLast) {
  Pc::ResetServiceHandlers();
  // Emptied first, so that bounds left by an earlier test cannot pass for those StartUp builds.
  QWcrt::WholeScreen.Init(0, 0, 0, 0);
  QWcrt::StartUp();
  EXPECT_EQ(QWcrt::WholeScreen.Left(), 1);
  EXPECT_EQ(QWcrt::WholeScreen.Top(), 1);
  EXPECT_EQ(QWcrt::WholeScreen.Right(), 80);
  EXPECT_EQ(QWcrt::WholeScreen.Bottom(), 25);
  EXPECT_EQ(QWcrt::WholeScreen.Width(), 80);
  EXPECT_EQ(QWcrt::WholeScreen.Height(), 25);
}

// The report goes to standard output; the death test reads standard error.
void ToStderr() {
  // Makes descriptor 1 a copy of descriptor 2; it is called only inside the death test's child
  // process, so the test program's own output stays where it was.
  dup2(STDERR_FILENO, STDOUT_FILENO);
}

TEST(RangeCheckDeathTest, EndsTheRunWithStatus201) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to this plain function pointer.
    void (*call)();
    const char* report;
  };
  const Case cases[] = {
      {"style 5", [] { QWcrt::SetCursorStyle(5); }, "Runtime error 201 at SetCursorStyle\\."},
      {"style -1", [] { QWcrt::SetCursorStyle(-1); }, "Runtime error 201 at SetCursorStyle\\."},
      {"style 255", [] { QWcrt::SetCursorStyle(255); }, "Runtime error 201 at SetCursorStyle\\."},
      {"negative fill count", [] { QWcrt::FillChars(3, 4, ' '); },
       "Runtime error 201 at FillChars\\."},
  };
  for (const Case& c : cases) {
    // The call runs in a child process, which must end with status 201 and whose standard error
    // must match the report.
    EXPECT_EXIT(
        {
          ToStderr();
          c.call();
        },
        ::testing::ExitedWithCode(201), c.report)
        << c.name;
  }
}

TEST(RangeCheck, StylesZeroToFourPass) {
  Pc::ResetServiceHandlers();
  // Style 4 comes last, and its word is 2607h in both rows of CursorShapes, so the check holds
  // whatever mode an earlier test left.
  for (int style = 0; style <= 4; ++style) QWcrt::SetCursorStyle(style);
  EXPECT_EQ(QWcrt::GetCursorShape(), 0x2607);
}

}  // namespace
