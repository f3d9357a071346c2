// The line editor on a terminal: the edit demo run under a pseudo-terminal,
// real keys typed into it, the field, the cursor and its shape read back
// from the terminal after each step.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "pty_run.h"
#include "vt_screen.h"

namespace {

using QrfTest::PtyProgram;
using QrfTest::VtScreen;

constexpr int FieldColumn = 7;  // behind "Name: ", whose blank the left bracket takes
constexpr int FieldWidth = 20;
const std::string PadDot = "\u00B7";

// The field's row while the edit runs: the text padded with dots to the
// field's width, between the brackets.
std::string FieldRow(const std::string& text) {
  std::string row = "Name:[" + text;
  for (size_t i = text.size(); i < FieldWidth; ++i) row += PadDot;
  return row + "]";
}

// The screen's rows, for a failure's report.
std::string Dump(const VtScreen& vt) {
  std::string dump;
  for (int row = 1; row <= vt.Rows(); ++row) dump += vt.RowText(row) + "\n";
  return dump + "cursor " + std::to_string(vt.CursorRow()) + "," +
         std::to_string(vt.CursorColumn()) + " shape " + std::to_string(vt.CursorShape());
}

TEST(EditOnATerminal, DrawsTheFieldWithBracketsAndPadDots) {
  VtScreen vt(25, 80);
  PtyProgram demo(vt, {EDIT_DEMO, "abc"});
  ASSERT_TRUE(demo.WaitUntil([&] { return vt.RowText(1) == FieldRow("abc"); })) << Dump(vt);
  ASSERT_TRUE(demo.WaitForKeyWait());
  EXPECT_EQ(vt.CursorRow(), 1);
  EXPECT_EQ(vt.CursorColumn(), FieldColumn);
  EXPECT_EQ(vt.CursorShape(), VtScreen::UnderlineCursor);  // overwrite mode
  EXPECT_TRUE(vt.CursorVisible());
  // The brackets in yellow on black, the field in the console's colours.
  for (int column : {FieldColumn - 1, FieldColumn + FieldWidth}) {
    EXPECT_EQ(vt.Foreground(1, column), 11) << column;
    EXPECT_EQ(vt.Background(1, column), 0) << column;
  }
  for (int column = FieldColumn; column < FieldColumn + FieldWidth; ++column) {
    EXPECT_EQ(vt.Foreground(1, column), -1) << column;
    EXPECT_EQ(vt.Background(1, column), -1) << column;
  }
  EXPECT_EQ(vt.Bells(), 0);
  demo.Type("\r");
  ASSERT_TRUE(demo.WaitForText("Press a key")) << Dump(vt);
  // The brackets and dots are gone; the text stays where it was edited.
  EXPECT_EQ(vt.RowText(1), "Name: abc");
  EXPECT_EQ(vt.RowText(2), "Text: \"abc\" key 13 unchanged");
  demo.Type("x");
  EXPECT_EQ(demo.WaitForExit(), 0);
}

// After a step's keys: the text the field shows, the cursor's position in
// it and the cursor's form.
struct Step {
  std::string keys;
  std::string text;
  int position;
  int shape = VtScreen::UnderlineCursor;
};

struct Session {
  const char* name;
  std::string initial;
  std::vector<Step> steps;
  std::string endKeys;               // the keys that end the edit
  std::string result;                // the demo's report of it
  std::string shapeBefore = "0007";  // the shape word in force before the edit: a block
};

// A session is named by its name in the test's listing.
void PrintTo(const Session& s, std::ostream* os) {
  *os << s.name;
}

class EditSession : public testing::TestWithParam<Session> {};

TEST_P(EditSession, ShowsEveryStepAndEndsAsTyped) {
  const Session& s = GetParam();
  VtScreen vt(25, 80);
  PtyProgram demo(vt, {EDIT_DEMO, s.initial, "8D", std::to_string(FieldWidth), s.shapeBefore});
  ASSERT_TRUE(demo.WaitUntil([&] { return vt.RowText(1) == FieldRow(s.initial); })) << Dump(vt);
  for (const Step& step : s.steps) {
    SCOPED_TRACE("after " + testing::PrintToString(step.keys));
    demo.Type(step.keys);
    EXPECT_TRUE(demo.WaitUntil([&] {
      return vt.RowText(1) == FieldRow(step.text) && vt.CursorRow() == 1 &&
             vt.CursorColumn() == FieldColumn + step.position - 1 &&
             vt.CursorShape() == step.shape && vt.CursorVisible();
    })) << Dump(vt);
  }
  demo.Type(s.endKeys);
  ASSERT_TRUE(demo.WaitForText("Press a key")) << Dump(vt);
  EXPECT_EQ(vt.RowText(2), s.result);
  // The cursor shape of before the edit is back.
  if (s.shapeBefore == "2607") {
    EXPECT_FALSE(vt.CursorVisible());
  } else {
    EXPECT_TRUE(vt.CursorVisible());
    EXPECT_EQ(vt.CursorShape(), VtScreen::BlockCursor);
  }
  EXPECT_EQ(vt.Bells(), 0);
  demo.Type("x");
  EXPECT_EQ(demo.WaitForExit(), 0) << Dump(vt);
}

constexpr int Block = VtScreen::BlockCursor, Underline = VtScreen::UnderlineCursor;

// clang-format off
const Session sessions[] = {
    {"TypingReplacesTheTextAndEnterEnds", "abc",
     {{"x", "x", 2}, {"yz", "xyz", 4}},
     "\r", "Text: \"xyz\" key 13 changed"},
    {"CtrlDAndCtrlSMove", "abc",
     {{"\x04", "abc", 2}, {"\x04\x04\x04", "abc", 4}, {"\x13", "abc", 3}, {"Q", "abQ", 4}},
     "\r", "Text: \"abQ\" key 13 changed"},
    {"CtrlFAndCtrlAMoveByWords", "ab cd",
     {{"\x06", "ab cd", 4}, {"\x06", "ab cd", 6}, {"\x01", "ab cd", 4}, {"\x01", "ab cd", 1}},
     "\r", "Text: \"ab cd\" key 13 unchanged"},
    {"CtrlVSwitchesBetweenBlockAndUnderline", "abc",
     {{"\x04\x16", "abc", 2, Block}, {"x", "axbc", 3, Block}, {"\x16", "axbc", 3, Underline},
      {"y", "axyc", 4, Underline}},
     "\r", "Text: \"axyc\" key 13 changed"},
    {"CtrlYClearsCtrlUUndoesCtrlORestores", "abc",
     {{"\x1a", "abc", 4}, {"\x19", "", 1}, {"\x15", "abc", 4}, {"de", "abcde", 6},
      {"\x0f", "abc", 1}},
     "\r", "Text: \"abc\" key 13 unchanged"},
    {"EscEndsWithTheTextAsItStands", "abc",
     {{"\x1a" "d", "abcd", 5}},
     "\x1b", "Text: \"abcd\" key 27 changed"},
    {"AHiddenCursorIsHiddenAgainAfterwards", "",
     {{"ab", "ab", 3}, {"\x16", "ab", 3, Block}},
     "\r", "Text: \"ab\" key 13 changed", "2607"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Keys, EditSession, testing::ValuesIn(sessions),
                         [](const testing::TestParamInfo<Session>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
