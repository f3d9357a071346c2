// The emulated video BIOS: the mode it reports for the terminal in TERM, and
// the cursor type it keeps for the renderer.
#include <gtest/gtest.h>

#include <cstdlib>

#include "console/regs.h"
#include "console/service.h"
#include "console/video.h"

namespace {

// Puts TERM back after each test, because the tests change the environment of the whole process.
class VideoServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* term = std::getenv("TERM");
    // Unset and empty are kept apart, so that TearDown can unset a TERM that was not there.
    hadTerm_ = term != nullptr;
    if (term) savedTerm_ = term;
    Console::ResetServiceHandlers();
    Console::ResetVideo();
  }
  void TearDown() override {
    if (hadTerm_)
      setenv("TERM", savedTerm_.c_str(), 1);
    else
      unsetenv("TERM");
    Console::ResetVideo();
  }

 private:
  bool hadTerm_ = false;
  std::string savedTerm_;
};

TEST_F(VideoServiceTest, ModeFollowsTheTerminalsColours) {
  struct Case {
    const char* term;  // nullptr: not set
    uint8_t mode;
  };
  // "vte" has no digit after "vt" and so counts as colour; "vt100-color" has one, but its "color"
  // outweighs it.
  const Case cases[] = {
      {nullptr, 7},
      {"", 7},
      {"dumb", 7},
      {"vt100", 7},
      {"vt220", 7},
      {"vt52", 7},
      {"xterm-256color", 3},
      {"xterm", 3},
      {"linux", 3},
      {"screen", 3},
      {"tmux-256color", 3},
      {"rxvt-unicode", 3},
      {"vte", 3},
      {"vt100-color", 3},
  };
  for (const Case& c : cases) {
    if (c.term)
      setenv("TERM", c.term, 1);
    else
      unsetenv("TERM");
    // The mode is detected once and kept, so without this every later case would get the first
    // one's 7.
    Console::ResetVideo();
    RegisterBlock regs;
    regs.AX = 0x0F00;
    // BH starts as 12h and the carry set, so the checks below prove that the call clears both.
    regs.BX = 0x1234;
    regs.Flags = CarryFlag;
    Console::ServiceCall(0x10, regs);
    const char* name = c.term ? c.term : "(unset)";
    EXPECT_EQ(LowByte(regs.AX), c.mode) << name;
    EXPECT_EQ(HighByte(regs.AX), 80) << name;  // columns
    EXPECT_EQ(HighByte(regs.BX), 0) << name;   // active page
    EXPECT_EQ(regs.Flags & CarryFlag, 0) << name;
  }
}

TEST_F(VideoServiceTest, CursorTypeIsKeptForTheRenderer) {
  RegisterBlock regs;
  regs.AX = 0x0100;
  regs.CX = 0x2607;
  Console::ServiceCall(0x10, regs);
  EXPECT_EQ(Console::CurrentCursorShape(), 0x2607);
}

TEST_F(VideoServiceTest, OtherFunctionsAreNotEmulated) {
  RegisterBlock regs;
  regs.AX = 0x0200;  // set cursor position
  regs.DX = 0x0505;
  Console::ServiceCall(0x10, regs);
  // The carry tells the caller of the refusal; AX and DX stay as passed.
  EXPECT_NE(regs.Flags & CarryFlag, 0);
  EXPECT_EQ(regs.AX, 0x0200);
  EXPECT_EQ(regs.DX, 0x0505);
}

}  // namespace
