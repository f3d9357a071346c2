// The emulated video BIOS: the mode the host's display chose, and the cursor
// type it keeps for the terminal display.
#include <gtest/gtest.h>

#include "pc/regs.h"
#include "pc/service.h"
#include "pc/video.h"
#include "support/platform.h"

namespace {

class VideoServiceTest : public QrfTest::PlatformTest {};

TEST_F(VideoServiceTest, ModeIsTheAdaptersTheHostChose) {
  for (uint8_t mode : {Pc::ColourTextMode, Pc::MonochromeTextMode}) {
    Pc::SetAdapterMode(mode);
    RegisterBlock regs;
    regs.AX = 0x0F00;
    regs.BX = 0x1234;
    regs.Flags = CarryFlag;
    Pc::ServiceCall(0x10, regs);
    EXPECT_EQ(LowByte(regs.AX), mode);
    EXPECT_EQ(HighByte(regs.AX), 80);  // columns
    EXPECT_EQ(HighByte(regs.BX), 0);   // active page
    EXPECT_EQ(regs.Flags & CarryFlag, 0);
  }
  Pc::ResetVideo();
  EXPECT_EQ(Pc::CurrentVideoMode(), Pc::ColourTextMode);
}

TEST_F(VideoServiceTest, CursorTypeIsKeptForTheTerminalDisplay) {
  RegisterBlock regs;
  regs.AX = 0x0100;
  regs.CX = 0x2607;
  Pc::ServiceCall(0x10, regs);
  EXPECT_EQ(Pc::CurrentCursorShape(), 0x2607);
}

TEST_F(VideoServiceTest, OtherFunctionsAreNotEmulated) {
  RegisterBlock regs;
  regs.AX = 0x0200;  // set cursor position
  regs.DX = 0x0505;
  Pc::ServiceCall(0x10, regs);
  EXPECT_NE(regs.Flags & CarryFlag, 0);
  EXPECT_EQ(regs.AX, 0x0200);
  EXPECT_EQ(regs.DX, 0x0505);
}

}  // namespace
