// The emulated mouse driver: absent on a terminal, scripted once installed.
#include <gtest/gtest.h>

#include <tuple>

#include "pc/mousedriver.h"
#include "pc/service.h"
#include "support/platform.h"

namespace {

class MouseDriverTest : public QrfTest::PlatformTest {
 protected:
  // BX is preloaded with 1111h so that a test can tell a register the driver left alone from one
  // it set to zero. The returned block holds the registers after the call.
  static RegisterBlock Call(uint16_t function, uint16_t cx = 0, uint16_t dx = 0) {
    RegisterBlock regs;
    regs.AX = function;
    regs.BX = 0x1111;
    regs.CX = cx;
    regs.DX = dx;
    Pc::ServiceCall(0x33, regs);
    return regs;
  }
};

TEST_F(MouseDriverTest, AbsentDriverAnswersTheResetWithZero) {
  EXPECT_FALSE(Pc::MouseDriverInstalled());
  const RegisterBlock reset = Call(0);
  EXPECT_EQ(std::tie(reset.AX, reset.BX), std::make_tuple(uint16_t{0}, uint16_t{0}));
  // Without a driver only the reset gets an answer; other functions set carry and must hand back
  // all four registers as they came.
  const RegisterBlock status = Call(3, 0x2222, 0x3333);
  EXPECT_EQ(status.Flags & CarryFlag, CarryFlag);
  EXPECT_EQ(std::tie(status.AX, status.BX, status.CX, status.DX),
            std::make_tuple(uint16_t{3}, uint16_t{0x1111}, uint16_t{0x2222}, uint16_t{0x3333}));
}

TEST_F(MouseDriverTest, InstalledDriverReportsWhatItWasGiven) {
  Pc::InstallMouseDriver({.buttonCount = 3,
                          .version = 0x0626,
                          .mouseType = 4,
                          .irq = 12,
                          .language = 5,
                          .x = 10,
                          .y = 20,
                          .buttons = 2});
  const RegisterBlock reset = Call(0);
  EXPECT_EQ(std::tie(reset.AX, reset.BX), std::make_tuple(uint16_t{0xFFFF}, uint16_t{3}));
  // The reset puts the pointer in the middle of the screen; the button stays held.
  const RegisterBlock status = Call(3);
  EXPECT_EQ(std::tie(status.BX, status.CX, status.DX),
            std::make_tuple(uint16_t{2}, uint16_t{320}, uint16_t{100}));
  EXPECT_EQ(Call(0x23).BX, 5);
  const RegisterBlock version = Call(0x24);
  // Type 4 in CH and IRQ 12 (0Ch) in CL make 040Ch. AX keeps the function number because this path
  // writes only BX and CX.
  EXPECT_EQ(std::tie(version.AX, version.BX, version.CX),
            std::make_tuple(uint16_t{0x24}, uint16_t{0x0626}, uint16_t{0x040C}));
}

TEST_F(MouseDriverTest, DriverWithoutVersionQueryAnswersFFFF) {
  // The flag has to be cleared explicitly: the preceding test omits it and still gets a version.
  Pc::InstallMouseDriver({.knowsVersion = false});
  EXPECT_EQ(Call(0x24).AX, 0xFFFF);
}

TEST_F(MouseDriverTest, PositionsStayInsideTheDriversRange) {
  Pc::InstallMouseDriver();
  struct Case {
    int x, y, pointerX, pointerY;
  };
  for (const Case& c : {Case{-5, 250, 0, 199}, Case{700, 50, 639, 50}, Case{639, 199, 639, 199}}) {
    // The cast carries -5 as FFFBh; the service reads it back as a signed word and clamps it to 0.
    // Likewise 250 ends at 199, the last row of the range.
    Call(4, static_cast<uint16_t>(c.x), static_cast<uint16_t>(c.y));
    EXPECT_EQ(std::make_tuple(Pc::MousePointerX(), Pc::MousePointerY()),
              std::make_tuple(c.pointerX, c.pointerY))
        << "set " << c.x << ", " << c.y;
    Pc::MoveMouse(c.x, c.y);
    const RegisterBlock status = Call(3);
    EXPECT_EQ(std::make_tuple(status.CX, status.DX), std::make_tuple(c.pointerX, c.pointerY))
        << "moved to " << c.x << ", " << c.y;
  }
  // Replaces the button state alone, which function 3 then reports in BX.
  Pc::HoldMouseButtons(1);
  EXPECT_EQ(Call(3).BX, 1);
}

TEST_F(MouseDriverTest, RemovedDriverIsAbsentAgain) {
  Pc::InstallMouseDriver();
  Pc::RemoveMouseDriver();
  EXPECT_EQ(Call(0).AX, 0);
  Pc::MoveMouse(5, 5);  // nothing without a driver
  // Removal assigns a fresh MouseDriver, so the position is back at 0, 0, and MoveMouse ignores
  // the 5, 5 while nothing is installed.
  EXPECT_EQ(std::make_tuple(Pc::MousePointerX(), Pc::MousePointerY()), std::make_tuple(0, 0));
}

}  // namespace
