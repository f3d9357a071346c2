// The string helpers shared by the engine, file selection and the editor.
#include "screen/strings.h"

#include <gtest/gtest.h>

namespace {

TEST(StrUpper, ChangesOnlyTheSmallAsciiLetters) {
  std::string text =
      "\x60\x61\x7a\x7b\xc8"
      "a1_z\x86";
  QWcrt::StrUpper(text);
  EXPECT_EQ(text,
            "\x60\x41\x5a\x7b\xc8"
            "A1_Z\x86");
  std::string empty;
  QWcrt::StrUpper(empty);
  EXPECT_EQ(empty, "");
  std::string full(255, 'q');
  QWcrt::StrUpper(full);
  EXPECT_EQ(full, std::string(255, 'Q'));
}

TEST(FillChars, GivesWidthLessUsedCopies) {
  EXPECT_EQ(QWcrt::FillChars(10, 10, '.'), "");
  EXPECT_EQ(QWcrt::FillChars(10, 7, '\xfa'), "\xfa\xfa\xfa");
  EXPECT_EQ(QWcrt::FillChars(255, 0, 'x'), std::string(255, 'x'));
}

TEST(AfterLastBeforeLast, SplitAtTheLastOccurrence) {
  struct Case {
    const char* text;
    const char* after;
    const char* before;
  };
  const Case cases[] = {
      {"", "", ""},                   // empty text
      {"abc", "", ""},                // character absent: empty for both
      {".abc", "abc", ""},            // only at position 1
      {"abc.", "", "abc"},            // only at the last position
      {"ab.defg.i", "i", "ab.defg"},  // at 3 and 8 of 9: the last decides
      {"ab.def.hi", "hi", "ab.def"},  // at 3 and 7 of 9
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QWcrt::AfterLast('.', c.text), c.after) << c.text;
    EXPECT_EQ(QWcrt::BeforeLast('.', c.text), c.before) << c.text;
  }
}

TEST(NumText, RightAlignsWithoutCuttingDigits) {
  EXPECT_EQ(QWcrt::NumText(0, 0), "0");
  EXPECT_EQ(QWcrt::NumText(-5, 3), " -5");
  EXPECT_EQ(QWcrt::NumText(999, 2), "999");
  EXPECT_EQ(QWcrt::NumText(7, 25), std::string(19, ' ') + "7");
  EXPECT_EQ(QWcrt::NumText(-2147483648LL, 0), "-2147483648");
  EXPECT_EQ(QWcrt::NumText(65535, 6), " 65535");
}

}  // namespace
