// Direct screen access: the cells PutText and the rectangle operations write
// into the screen memory at ScreenSeg.
#include "screen/direct.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pc/memory.h"
#include "pc/service.h"
#include "screen/crt.h"
#include "support/platform.h"

namespace {

using QWcrt::FillRect;
using QWcrt::PaintRect;
using QWcrt::PutText;
using QWcrt::RestoreRect;
using QWcrt::SaveRect;

class DirectTest : public QrfTest::PlatformTest {
 protected:
  // Stops a test at once when the colour segment is not selected, since some expectations name
  // B800h outright.
  void SetUp() override {
    PlatformTest::SetUp();
    QWcrt::StartUp();
    ASSERT_EQ(QWcrt::ScreenSeg, 0xB800);
  }

  // The offset is worked out here again and not taken from the code under test, so an error in
  // CellOffset cannot hide. Column 10, row 5 gives (4 * 80 + 9) * 2 = 658.
  static const uint8_t* Cell(int column, int row) {
    return Pc::MemoryAt(QWcrt::ScreenSeg,
                        static_cast<uint16_t>(((row - 1) * 80 + (column - 1)) * 2));
  }
  static char Char(int column, int row) { return static_cast<char>(Cell(column, row)[0]); }
  static uint8_t Attr(int column, int row) { return Cell(column, row)[1]; }

  // Returns a copy, so a snapshot taken before drawing stays as it was for the later comparison.
  static std::vector<uint8_t> Screen() {
    const uint8_t* s = Cell(1, 1);
    return {s, s + Pc::ScreenBytes};
  }

  // Every cell differs from its neighbours, so a misplaced copy shows.
  static void FillPattern() {
    // The attribute carries the row and the character the column plus 32, so column 80 gets code
    // 112. Any cell thus tells where it came from.
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column)
        PutText(static_cast<uint8_t>(column), static_cast<uint8_t>(row), static_cast<uint8_t>(row),
                std::string(1, static_cast<char>(32 + column)));
  }
};

TEST_F(DirectTest, PutTextWritesCharactersInTheAttribute) {
  PutText(10, 5, 0x1E, "abc");
  EXPECT_EQ(Char(10, 5), 'a');
  EXPECT_EQ(Char(12, 5), 'c');
  for (int column = 10; column <= 12; ++column) EXPECT_EQ(Attr(column, 5), 0x1E);
  // The neighbours on both sides must still be the blank cells in attribute 07h that the screen
  // starts with.
  EXPECT_EQ(Char(13, 5), ' ');
  EXPECT_EQ(Attr(13, 5), 0x07);
  EXPECT_EQ(Char(9, 5), ' ');
}

TEST_F(DirectTest, PutTextRunsOnPastColumn80) {
  struct Case {
    uint8_t column, row;
    const char* text;
    int lastColumn, lastRow;
  };
  const Case cases[] = {
      {79, 1, "abc", 1, 2},   // columns 79 and 80 of row 1, column 1 of row 2
      {80, 1, "xy", 1, 2},    // column 80, then column 1 of the next row
      {80, 24, "pq", 1, 25},  // onto the last row
  };
  for (const Case& c : cases) {
    // Clears what the previous case drew; the first two cases both end in column 1 of row 2 and
    // would otherwise overlap.
    Pc::ResetMemory();
    PutText(c.column, c.row, 0x4F, c.text);
    const int length = static_cast<int>(std::strlen(c.text));
    EXPECT_EQ(Char(c.column, c.row), c.text[0]) << c.text;
    EXPECT_EQ(Char(c.lastColumn, c.lastRow), c.text[length - 1]) << c.text;
    EXPECT_EQ(Attr(c.lastColumn, c.lastRow), 0x4F) << c.text;
    EXPECT_EQ(Char(c.lastColumn + 1, c.lastRow), ' ') << c.text;
  }
}

TEST_F(DirectTest, PutTextOfAnEmptyTextChangesNothing) {
  FillPattern();
  const auto before = Screen();
  PutText(1, 1, 0x70, "");
  PutText(80, 25, 0x70, "");
  EXPECT_EQ(Screen(), before);
}

TEST_F(DirectTest, PutTextWritesTheMonochromeScreenInMode7) {
  // ScreenSeg is read at each cell access, so assigning it redirects the next write without
  // another start-up. The colour screen must then stay blank.
  QWcrt::ScreenSeg = Pc::MonoScreenSeg;
  PutText(1, 1, 0x70, "M");
  EXPECT_EQ(*Pc::MemoryAt(0xB000, 0), 'M');
  EXPECT_EQ(*Pc::MemoryAt(0xB800, 0), ' ');
}

TEST_F(DirectTest, FillRectOfOneCellChangesExactlyThatCell) {
  const auto before = Screen();
  FillRect(40, 12, 40, 12, 0x2F, '#');
  auto expected = before;
  // (11 * 80 + 39) * 2 = 1838 is the only place where the two snapshots may differ, together with
  // the attribute byte behind it.
  const size_t at = ((12 - 1) * 80 + (40 - 1)) * 2;
  expected[at] = '#';
  expected[at + 1] = 0x2F;
  EXPECT_EQ(Screen(), expected);
}

TEST_F(DirectTest, FillRectCoversTheRectangleOnly) {
  FillRect(3, 2, 6, 4, 0x1F, '\xB0');
  // The scan reaches at least one row and one column beyond each edge of the rectangle, which
  // catches a fill that is one cell too large.
  for (int row = 1; row <= 5; ++row) {
    for (int column = 1; column <= 8; ++column) {
      const bool inside = column >= 3 && column <= 6 && row >= 2 && row <= 4;
      EXPECT_EQ(Char(column, row), inside ? '\xB0' : ' ') << column << "," << row;
      EXPECT_EQ(Attr(column, row), inside ? 0x1F : 0x07) << column << "," << row;
    }
  }
}

TEST_F(DirectTest, PaintRectChangesOnlyAttributes) {
  FillPattern();
  const auto before = Screen();
  PaintRect(70, 20, 80, 25, 0x5E);
  const auto after = Screen();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const size_t at = ((row - 1) * 80 + (column - 1)) * 2;
      // The rectangle ends at the screen's own right and bottom edges, so two lower bounds are
      // enough.
      const bool inside = column >= 70 && row >= 20;
      EXPECT_EQ(after[at], before[at]);
      EXPECT_EQ(after[at + 1], inside ? 0x5E : before[at + 1]) << column << "," << row;
    }
  }
}

TEST_F(DirectTest, SaveRectLaysTheCellsOutRowAfterRow) {
  FillPattern();
  // One byte more than the 10 * 3 * 2 = 60 needed serves as a guard behind the copy.
  std::vector<uint8_t> buffer(61, 0xEE);
  SaveRect(5, 3, 14, 5, buffer.data());  // 10 x 3
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 10; ++column) {
      const size_t at = (row * 10 + column) * 2;
      // The first saved cell comes from column 5, row 3, so it holds character 37 and attribute 3.
      EXPECT_EQ(buffer[at], static_cast<uint8_t>(32 + 5 + column));
      EXPECT_EQ(buffer[at + 1], 3 + row);
    }
  }
  EXPECT_EQ(buffer[60], 0xEE);  // 60 bytes, not one more
}

TEST_F(DirectTest, RestoreRectGivesBackTheSavedScreen) {
  FillPattern();
  const auto before = Screen();
  std::vector<uint8_t> buffer(10 * 3 * 2);
  SaveRect(5, 3, 14, 5, buffer.data());
  FillRect(1, 1, 80, 25, 0x70, 'X');
  // These ten characters cover exactly columns 5 to 14, the rectangle's top row, so the restore
  // has to undo two different kinds of drawing.
  PutText(5, 3, 0x1F, "drawn over");
  RestoreRect(5, 3, 14, 5, buffer.data());
  for (int row = 3; row <= 5; ++row)
    for (int column = 5; column <= 14; ++column) {
      const size_t at = ((row - 1) * 80 + (column - 1)) * 2;
      EXPECT_EQ(Char(column, row), static_cast<char>(before[at]));
      EXPECT_EQ(Attr(column, row), before[at + 1]);
    }
  // Cells just left and right of the rectangle keep the fill, which shows that the restore did not
  // spill over.
  EXPECT_EQ(Char(4, 3), 'X');
  EXPECT_EQ(Char(15, 5), 'X');
}

TEST_F(DirectTest, WholeScreenRoundTripsThrough4000Bytes) {
  FillPattern();
  const auto before = Screen();
  std::vector<uint8_t> buffer(4000);
  SaveRect(1, 1, 80, 25, buffer.data());
  // A rectangle as wide as the screen has no gaps to skip, so the saved buffer equals the screen
  // memory byte for byte.
  EXPECT_EQ(buffer, before);
  FillRect(1, 1, 80, 25, 0x00, ' ');
  RestoreRect(1, 1, 80, 25, buffer.data());
  EXPECT_EQ(Screen(), before);
}

}  // namespace
