// The teletype over the plain stream: what a pipe or a log file receives.
#include <gtest/gtest.h>

#include "console/con.h"
#include "pc/memory.h"
#include "pc/video.h"
#include "support/platform.h"

namespace {

// The display's lambda captures nothing, so it can reach this buffer only because it is a global;
// SetUp empties it for each test.
std::string output;

class Teletype : public QrfTest::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    output.clear();
    Console::StartConsoleOn(Console::NewPlainDisplay([](std::string_view b) { output += b; }));
  }
  // Reads the characters of a 1-based row straight from screen memory, skipping the attribute byte
  // after each: row 25 starts at (24 * 80 + 0) * 2 = 3840.
  static std::string Row(uint8_t row) {
    std::string text;
    for (uint8_t column = 1; column <= 80; ++column)
      text += static_cast<char>(
          *Pc::MemoryAt(Pc::ActiveScreenSeg(), ((row - 1) * 80 + column - 1) * 2));
    return text;
  }
};

// Clearing to the end of the line adds no bytes to the stream, so the shorter "Done" follows its
// carriage return without padding.
TEST_F(Teletype, PassesCarriageReturnsAndLineFeedsAsWritten) {
  Console::ConWrite("Processing: Line 0 (Page 1)\r");
  Console::ConWrite("Processing: Cross Reference...");
  Console::ConClearToEol();
  Console::ConWrite("\rDone");
  Console::ConEndLine();
  EXPECT_EQ(output, "Processing: Line 0 (Page 1)\rProcessing: Cross Reference...\rDone\r\n");
}

// The width is a minimum: 42 in 4 columns gets two spaces, while "toolong" in 3 is written whole.
TEST_F(Teletype, RightAlignsInTheFieldWidth) {
  Console::ConWrite("ab", 5);
  Console::ConWrite(42, 4);
  Console::ConWrite('x', 2);
  Console::ConWrite("toolong", 3);
  EXPECT_EQ(output, "   ab  42 xtoolong");
}

TEST_F(Teletype, KeepsTheScreenAndCursor) {
  EXPECT_EQ(Console::CursorRow(), 25);
  EXPECT_EQ(Console::CursorColumn(), 1);
  EXPECT_EQ(Console::ConTextAttr(), 0x07);
  Console::ConWrite("first");
  Console::ConEndLine();
  Console::ConWrite("second");
  // The line feed on the last row scrolled the screen up.
  EXPECT_EQ(Row(24).substr(0, 6), "first ");
  EXPECT_EQ(Row(25).substr(0, 7), "second ");
  EXPECT_EQ(Console::CursorColumn(), 7);
  // The return puts the cursor in column 1, so the clear blanks all 80 cells and leaves the cursor
  // there.
  Console::ConWrite("\r");
  Console::ConClearToEol();
  EXPECT_EQ(Row(25), std::string(80, ' '));
  EXPECT_EQ(Console::CursorColumn(), 1);
}

// The "b" fills column 80; the "c", the 81st character, goes to a new row, which scrolls the full
// one up to row 24.
TEST_F(Teletype, WrapsPastTheLastColumn) {
  Console::ConWrite(std::string(79, 'a') + "bc");
  EXPECT_EQ(Row(24), std::string(79, 'a') + "b");
  EXPECT_EQ(Row(25).substr(0, 2), "c ");
  EXPECT_EQ(Console::CursorColumn(), 2);
}

// A call with either coordinate out of range changes neither, so the cursor stays at column 10,
// row 5.
TEST_F(Teletype, PlaceCursorIgnoresPositionsOffTheScreen) {
  Console::PlaceCursor(10, 5);
  Console::PlaceCursor(81, 5);
  Console::PlaceCursor(10, 0);
  Console::PlaceCursor(0, 26);
  EXPECT_EQ(Console::CursorColumn(), 10);
  EXPECT_EQ(Console::CursorRow(), 5);
}

TEST_F(Teletype, SendsCodePageTextAsUtf8) {
  Console::ConWrite("pr\x9Bve \xFA");
  EXPECT_EQ(output, "pr\u00F8ve \u00B7");
}

}  // namespace
