// QWmouse against the emulated mouse driver, installed with a scripted
// pointer and buttons, and against an absent one. The 100 ms pause after a
// button is seen through the replaceable wait.
#include "mouse/mouse.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <tuple>
#include <vector>

#include "pc/mousedriver.h"
#include "pc/service.h"
#include "pc/timer.h"
#include "support/platform.h"

namespace {

using QWmouse::KeySet;
using QWmouse::Mouse;
using QWmouse::MouseKey;

// The pauses asked for so far, in milliseconds and in order. The list outlives a test, so SetUp
// empties it, and MouseKeyRules empties it again before each step.
std::vector<uint16_t>& Waits() {
  static std::vector<uint16_t> waits;
  return waits;
}

// Every register block the driver was called with, before it answered.
std::vector<RegisterBlock>& DriverCalls() {
  static std::vector<RegisterBlock> calls;
  return calls;
}

// Stands in for the emulated driver and passes each call on to it. The copy is taken first because
// the driver answers in the same block: after a reset, AX holds the status and no longer function
// number 0.
void RecordingDriver(RegisterBlock& regs) {
  DriverCalls().push_back(regs);
  Pc::MouseService(regs);
}

class MouseTest : public QrfTest::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    Waits().clear();
    DriverCalls().clear();
    Pc::SetWaitHandler([](uint16_t ms) { Waits().push_back(ms); });
  }
  void TearDown() override {
    PlatformTest::TearDown();
    // `Mouse` and its two references are globals, so the module is started over here; otherwise
    // fields a test wrote by hand would still be there for the next one.
    QWmouse::StartUp();
  }
};

// The driver's own pointer, which can differ from the position stored in `Mouse`: after a start-up
// the driver has row 199 and the object 200.
std::tuple<int, int> Pointer() {
  return {Pc::MousePointerX(), Pc::MousePointerY()};
}

TEST_F(MouseTest, StartUpWithADriverFillsTheObject) {
  // The answers all differ, so a mix-up shows: the type comes from the high byte of CX and the
  // interrupt line from the low one, and swapping them would give 12 and 4.
  Pc::InstallMouseDriver(
      {.buttonCount = 3, .version = 0x0626, .mouseType = 4, .irq = 12, .language = 2});
  QWmouse::StartUp();
  EXPECT_TRUE(Mouse.Present);
  EXPECT_EQ(std::tuple(Mouse.ButtonCount, Mouse.IntNo, Mouse.DriverVersion, Mouse.MouseType,
                       Mouse.Irq, Mouse.MsgLanguage),
            std::tuple(3, 51, 0x0626, 4, 12, 2));
  // SetPosition stores what it was given without reading it back, so Y is 200 until a ReadStatus
  // fetches the driver's 199.
  EXPECT_EQ(std::tuple(Mouse.PosX(), Mouse.PosY(), Mouse.Buttons()), std::tuple(320, 200, 0));
  EXPECT_EQ(Pointer(), std::tuple(320, 199));  // the driver keeps to its own range
  EXPECT_EQ(std::tuple(QWmouse::MouseRefX, QWmouse::MouseRefY), std::tuple(100, 100));
}

TEST_F(MouseTest, InitCallsResetVersionLanguageThenPosition) {
  Pc::InstallMouseDriver();
  Pc::SetServiceHandler(0x33, RecordingDriver);
  QWmouse::StartUp();
  std::vector<uint16_t> functions;
  for (const RegisterBlock& call : DriverCalls()) functions.push_back(call.AX);
  // The reset has to come first, as Init stops there when AX comes back 0.
  EXPECT_EQ(functions, (std::vector<uint16_t>{0, 0x24, 0x23, 4}));
  EXPECT_EQ(std::tuple(DriverCalls().back().CX, DriverCalls().back().DX), std::tuple(320, 200));
}

TEST_F(MouseTest, VersionAnswerFFFFGivesZeros) {
  Pc::InstallMouseDriver({.version = 0x0700, .mouseType = 2, .irq = 4});
  QWmouse::StartUp();
  ASSERT_EQ(Mouse.DriverVersion, 0x0700);
  // Init is called directly because StartUp would first replace `Mouse` with a fresh object, whose
  // zeros would hide whether Init wrote any. Only the version, type and interrupt line are
  // cleared; the button count and the language come from calls of their own.
  Pc::InstallMouseDriver({.buttonCount = 3, .knowsVersion = false, .language = 1});
  Mouse.Init(10, 20);
  EXPECT_TRUE(Mouse.Present);
  EXPECT_EQ(std::tuple(Mouse.ButtonCount, Mouse.DriverVersion, Mouse.MouseType, Mouse.Irq,
                       Mouse.MsgLanguage, Mouse.PosX(), Mouse.PosY()),
            std::tuple(3, 0, 0, 0, 1, 10, 20));
}

TEST_F(MouseTest, AbsentDriverSetsNothingElseAndIsNeverCalledAgain) {
  Pc::SetServiceHandler(0x33, RecordingDriver);
  // Each field gets a value that Init would not give it, so any write shows. IntNo starts at 0 to
  // prove that Init sets 51 itself, before the reset needs it.
  Mouse.ButtonCount = 9, Mouse.Irq = 7, Mouse.MouseType = 6, Mouse.DriverVersion = 5;
  Mouse.MsgLanguage = 4, Mouse.X = 11, Mouse.Y = 22, Mouse.ButtonState = 3, Mouse.IntNo = 0;
  Mouse.Init(320, 200);
  EXPECT_FALSE(Mouse.Present);
  // ButtonCount changes even without a driver, because Reset copies BX whatever AX says.
  EXPECT_EQ(std::tuple(Mouse.IntNo, Mouse.ButtonCount), std::tuple(51, 0));
  EXPECT_EQ(std::tuple(Mouse.Irq, Mouse.MouseType, Mouse.DriverVersion, Mouse.MsgLanguage),
            std::tuple(7, 6, 5, 4));
  EXPECT_EQ(DriverCalls().size(), 1u);  // the reset alone

  // Both return before the driver call when no driver is present, and SetPosition then does not
  // store (50, 60) either.
  Mouse.ReadStatus();
  Mouse.SetPosition(50, 60);
  EXPECT_EQ(DriverCalls().size(), 1u);
  EXPECT_EQ(std::tuple(Mouse.PosX(), Mouse.PosY(), Mouse.Buttons()), std::tuple(11, 22, 3));
}

TEST_F(MouseTest, ReadStatusAndSetPosition) {
  Pc::InstallMouseDriver();
  QWmouse::StartUp();
  Pc::MoveMouse(123, 45);
  Pc::HoldMouseButtons(2);
  Mouse.ReadStatus();
  EXPECT_EQ(std::tuple(Mouse.PosX(), Mouse.PosY(), Mouse.Buttons()), std::tuple(123, 45, 2));

  // The object records the place it asked for, whatever the driver made of it.
  Mouse.SetPosition(630, 250);
  EXPECT_EQ(Pointer(), std::tuple(630, 199));
  // The buttons read 0 although button 2 was not let go: SetPosition clears the stored state, and
  // the next ReadStatus would bring it back.
  EXPECT_EQ(std::tuple(Mouse.PosX(), Mouse.PosY(), Mouse.Buttons()), std::tuple(630, 250, 0));
}

TEST_F(MouseTest, EveryCallGoesThroughTheOneRegisterBlock) {
  Pc::InstallMouseDriver();
  QWmouse::StartUp();
  // Recording starts after the start-up, so that the one call counted is ReadStatus's.
  Pc::SetServiceHandler(0x33, RecordingDriver);
  // ReadStatus sets AX alone, so these marks must reach the driver as they stand.
  Mouse.Regs.SI = 0x1234, Mouse.Regs.BP = 0x5678, Mouse.Regs.DX = 0x9ABC;
  Mouse.ReadStatus();
  ASSERT_EQ(DriverCalls().size(), 1u);
  const RegisterBlock& seen = DriverCalls()[0];
  EXPECT_EQ(std::tuple(seen.AX, seen.SI, seen.BP, seen.DX), std::tuple(3, 0x1234, 0x5678, 0x9ABC));
  // PosX, PosY and Buttons only read what is stored.
  (void)Mouse.PosX(), (void)Mouse.PosY(), (void)Mouse.Buttons();
  EXPECT_EQ(DriverCalls().size(), 1u);
}

// One call of MouseKey, made with `key` at 0.
struct Step {
  int x, y;          // where the mouse is moved
  uint16_t buttons;  // held during the call
  uint8_t key;       // what MouseKey gives
  bool waits;        // followed by the 100 ms pause
};

// The steps of a case share the references, which is how small moves add up: 6 down gives nothing,
// and 1 more makes 7 and gives cursor down.
struct KeyCase {
  const char* name;
  std::vector<Step> steps;
  int refX, refY;                  // the references afterwards
  // Kept apart from the references because a small move parts them: after (103, 108) the column
  // reference is still 100 while the pointer is at 103.
  int pointerX, pointerY;          // the driver's pointer afterwards
  std::optional<uint8_t> refused;  // a key left out of the allowed set
};

// Each case starts with the pointer and the references at (100, 100).
const KeyCase KeyCases[] = {
    {"down 8", {{100, 108, 0, 24, false}}, 100, 108, 100, 108},
    {"down 6, then 1 more",
     {{100, 106, 0, 0, false}, {100, 107, 0, 24, false}},
     100,
     107,
     100,
     107},
    {"up 7", {{100, 93, 0, 5, false}}, 100, 93, 100, 93},
    {"right 6, then 1 more",
     {{106, 100, 0, 0, false}, {107, 100, 0, 4, false}},
     107,
     100,
     107,
     100},
    {"left 8", {{92, 100, 0, 19, false}}, 92, 100, 92, 100},
    {"both axes 7 or more: horizontal", {{110, 110, 0, 4, false}}, 110, 110, 110, 110},
    {"down 8 with a horizontal 3: nothing", {{103, 108, 0, 0, false}}, 100, 108, 103, 108},
    {"right 8 with a vertical 3", {{108, 103, 0, 4, false}}, 108, 100, 108, 103},
    {"row 0 re-centres", {{100, 0, 0, 5, false}}, 100, 100, 100, 100},
    {"row 190 re-centres", {{100, 190, 0, 24, false}}, 100, 100, 100, 100},
    {"row 189 stays", {{100, 189, 0, 24, false}}, 100, 189, 100, 189},
    {"row 0 re-centres after a small move",
     {{100, 50, 0, 5, false}, {100, 5, 0, 5, false}, {100, 0, 0, 0, false}},
     100,
     100,
     100,
     100},
    {"column 300 re-centres", {{300, 100, 0, 4, false}}, 100, 100, 100, 100},
    {"column 300 keeps the row", {{300, 130, 0, 4, false}}, 100, 130, 100, 130},
    {"column 0 re-centres", {{0, 100, 0, 19, false}}, 100, 100, 100, 100},
    {"column 299 stays", {{299, 100, 0, 4, false}}, 299, 100, 299, 100},
    {"both edges", {{639, 199, 0, 4, false}}, 100, 100, 100, 100},
    {"left button held", {{100, 100, 1, 13, true}, {100, 100, 1, 13, true}}, 100, 100, 100, 100},
    {"right button", {{100, 100, 2, 27, true}}, 100, 100, 100, 100},
    {"both buttons", {{100, 100, 3, 27, true}}, 100, 100, 100, 100},
    {"middle button", {{100, 100, 4, 27, true}}, 100, 100, 100, 100},
    {"a button beats a move", {{100, 108, 1, 13, true}}, 100, 108, 100, 108},
    // Re-centring places the pointer anew, which forgets the buttons just read.
    {"re-centring drops the buttons read", {{100, 195, 1, 24, false}}, 100, 100, 100, 100},
    {"no move, no button", {{100, 100, 0, 0, false}}, 100, 100, 100, 100},
    {"cursor down not allowed", {{100, 108, 0, 0, false}}, 100, 108, 100, 108, 24},
    {"Enter not allowed", {{100, 100, 1, 0, true}}, 100, 100, 100, 100, 13},
};

TEST_F(MouseTest, MouseKeyRules) {
  for (const KeyCase& c : KeyCases) {
    SCOPED_TRACE(c.name);
    Pc::InstallMouseDriver();
    QWmouse::StartUp();
    // The start-up leaves the pointer at (320, 199), which would itself count as a move, so it is
    // brought to the references first.
    Pc::MoveMouse(100, 100);
    QWmouse::MouseRefX = QWmouse::MouseRefY = 100;
    KeySet allowed;
    allowed.set();
    // The filter is MouseKey's last step, so a refused key still has its effects: the reference
    // moves to 108, or the button's pause is made.
    if (c.refused) allowed.reset(*c.refused);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      // Emptied for each step, so a button held over two calls must pause in both.
      Waits().clear();
      Pc::MoveMouse(step.x, step.y);
      Pc::HoldMouseButtons(step.buttons);
      // MouseKey leaves `key` alone when nothing moved or was pressed, so the 0 expected then is
      // this one.
      uint8_t key = 0;
      MouseKey(key, allowed);
      EXPECT_EQ(key, step.key) << "step " << i;
      EXPECT_EQ(Waits(), step.waits ? std::vector<uint16_t>{100} : std::vector<uint16_t>{})
          << "step " << i;
    }
    EXPECT_EQ(std::tuple(QWmouse::MouseRefX, QWmouse::MouseRefY), std::tuple(c.refX, c.refY));
    EXPECT_EQ(Pointer(), std::tuple(c.pointerX, c.pointerY));
  }
}

TEST_F(MouseTest, FirstCallAfterStartUpMeasuresTheStartPosition) {
  Pc::InstallMouseDriver();
  QWmouse::StartUp();
  uint8_t key = 0;
  KeySet allowed;
  allowed.set();
  // (320, 199) against (100, 100): down, then right wins; both axes re-centre.
  MouseKey(key, allowed);
  EXPECT_EQ(key, 4);
  // The row is re-centred first, to (320, 100); the column's turn keeps that new row and ends at
  // (100, 100).
  EXPECT_EQ(Pointer(), std::tuple(100, 100));
  EXPECT_EQ(std::tuple(QWmouse::MouseRefX, QWmouse::MouseRefY), std::tuple(100, 100));
}

TEST_F(MouseTest, KeyGivenInStaysWhenTheMouseGivesNone) {
  Pc::InstallMouseDriver();
  QWmouse::StartUp();
  Pc::MoveMouse(100, 100);
  KeySet allowed;
  allowed.set('A');
  uint8_t key = 'A';
  MouseKey(key, allowed);
  // With the pointer on the references and no button down, only the filter touches `key`: 'A'
  // passes, and 'B' below is turned into 0.
  EXPECT_EQ(key, 'A');
  key = 'B';
  MouseKey(key, allowed);
  EXPECT_EQ(key, 0);
}

// Death tests: the run-time error report goes to standard output, which the
// child sends to standard error for the death test to read.
void ReportToStderr() {
  // Called inside the EXPECT_EXIT statement, so it runs in the child alone and the parent's
  // standard output stays as it was.
  dup2(STDERR_FILENO, STDOUT_FILENO);
}

using MouseDeathTest = MouseTest;

TEST_F(MouseDeathTest, SetPositionRefusesNegativeCoordinates) {
  using Place = std::pair<int16_t, int16_t>;
  // One coordinate is negative at a time, so each check is proved by itself. No driver is needed,
  // as the range is checked before Present.
  for (auto [x, y] : {Place{-1, 0}, Place{0, -1}}) {
    EXPECT_EXIT((ReportToStderr(), Mouse.SetPosition(x, y)), ::testing::ExitedWithCode(201),
                "Runtime error 201 at SetPosition\\.")
        << x << ", " << y;
  }
}

// A driver whose position words lie beyond a signed 16-bit coordinate.
uint16_t farCX, farDX;
// Answers the reset as a present mouse with two buttons, and the status call with the chosen
// words. Other calls come back unchanged, so Init finds its own 24h in AX, not FFFFh, and runs to
// its end.
void FarOffDriver(RegisterBlock& regs) {
  if (regs.AX == 0) {
    regs.AX = 0xFFFF;
    regs.BX = 2;
  } else if (regs.AX == 3) {
    regs.BX = 0;
    regs.CX = farCX;
    regs.DX = farDX;
  }
}

TEST_F(MouseDeathTest, ReadStatusRefusesCoordinatesBeyond32767) {
  Pc::SetServiceHandler(0x33, FarOffDriver);
  // The start-up has to find this driver, or ReadStatus would return at once and raise no error.
  QWmouse::StartUp();
  using Words = std::pair<uint16_t, uint16_t>;
  // 8000h is the first word out of range. FFFFh would turn into -1 if it were taken as signed
  // without the check.
  for (auto [cx, dx] : {Words{0x8000, 10}, Words{10, 0xFFFF}}) {
    farCX = cx, farDX = dx;
    EXPECT_EXIT((ReportToStderr(), Mouse.ReadStatus()), ::testing::ExitedWithCode(201),
                "Runtime error 201 at ReadStatus\\.");
  }
  // 7FFFh, or 32767, is the largest coordinate accepted.
  farCX = farDX = 0x7FFF;
  Mouse.ReadStatus();
  EXPECT_EQ(std::tuple(Mouse.PosX(), Mouse.PosY()), std::tuple(0x7FFF, 0x7FFF));
}

TEST_F(MouseDeathTest, MouseKeyRefusesANegativeReference) {
  QWmouse::StartUp();  // no driver: MouseKey works on the stored position
  // With a driver, ReadStatus would replace this value. It lies 105 from the reference of 100,
  // more than the 7 needed, so MouseKey tries to take it as the new reference.
  Mouse.X = -5;
  // Equal to the row reference, so the vertical part is passed over and the error can only come
  // from the column.
  Mouse.Y = 100;
  KeySet allowed;
  allowed.set();
  uint8_t key = 0;
  EXPECT_EXIT((ReportToStderr(), MouseKey(key, allowed)), ::testing::ExitedWithCode(201),
              "Runtime error 201 at MouseKey\\.");
}

}  // namespace
