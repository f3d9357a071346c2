// The scanner: which identifiers it finds, on which lines, and that every
// source character reaches the listing in its place.
#include "engine/scanner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/index.h"
#include "support/test_listing.h"

namespace {

// "KEY@line,line ..." for every key in ascending order.
std::string IndexOf(const std::string& source) {
  QrfTest::ListSource(source, false);
  std::string text;
  for (const Qrf::IndexEntry& entry : Qrf::IndexEntries()) {
    if (!text.empty()) text += ' ';
    text += entry.Key + "@";
    for (size_t i = 0; i < entry.Lines.size(); ++i)
      text += std::to_string(entry.Lines[i]) + (i + 1 < entry.Lines.size() ? "," : "");
  }
  return text;
}

struct ScanCase {
  const char* source;
  const char* index;
};

void PrintTo(const ScanCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.source);
}

class ScannerFinds : public testing::TestWithParam<ScanCase> {};

TEST_P(ScannerFinds, TheIdentifiersOfTheSource) {
  EXPECT_EQ(IndexOf(GetParam().source), GetParam().index) << GetParam().source;
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, ScannerFinds,
    testing::Values(
        // Identifiers: letters, digits and underscores, never starting with a digit.
        ScanCase{"x1 _a A_1", "A_1@1 X1@1 _A@1"}, ScanCase{"1x", "X@1"},
        // Numbers and constants.
        ScanCase{"123 3.14 #13 $10", ""}, ScanCase{"$FF", "FF@1"}, ScanCase{"$1F", "F@1"},
        ScanCase{"#$0D", "D@1"}, ScanCase{"1E5", "E5@1"}, ScanCase{"1.5E-3", "E@1"},
        ScanCase{"^M", "M@1"},
        // A qualified name is two identifiers.
        ScanCase{"Sys.Write", "SYS@1 WRITE@1"},
        // Parentheses and both comment forms.
        ScanCase{"(x", "X@1"}, ScanCase{"((*x*) y", "Y@1"}, ScanCase{"(**) a", "A@1"},
        ScanCase{"(***) a", "A@1"}, ScanCase{"(****) a", "A@1"}, ScanCase{"(*) a", ""},
        ScanCase{"(* a *) b", "B@1"}, ScanCase{"{ a } b", "B@1"}, ScanCase{"{ (* } a", "A@1"},
        ScanCase{"(* { *) a", "A@1"},
        // Directives are comments; strings hide everything, doubled quotes included.
        ScanCase{"{$I name} (*$R+*)", ""}, ScanCase{"'abc' x", "X@1"}, ScanCase{"'it''s' x", "X@1"},
        ScanCase{"x'y'z", "X@1 Z@1"},
        // Reserved words stay out; everything else is indexed, standard names too.
        ScanCase{"begin Writeln(Integer) end", "INTEGER@1 WRITELN@1"},
        // An identifier used twice on one line has the line twice.
        ScanCase{"a := a + 1", "A@1,1"}));

INSTANTIATE_TEST_SUITE_P(
    AcrossLines, ScannerFinds,
    testing::Values(
        // Comments and strings left open at a line end stay open.
        ScanCase{"{ a\r\nb } c\r\nd", "C@2 D@3"}, ScanCase{"(* a\r\n*) b", "B@2"},
        ScanCase{"'a\r\nb' c", "C@2"},
        // A ( at the end of one line and a * at the start of the next open a comment.
        ScanCase{"a(\r\n*b*) c", "A@1 C@2"},
        // An identifier ends with its line, also the last line without a line end.
        ScanCase{"ab\r\ncd", "AB@1 CD@2"},
        // A comment never closed hides everything after it.
        ScanCase{"a { b\r\nc\r\nd", "A@1"}));

INSTANTIATE_TEST_SUITE_P(LineEnds, ScannerFinds,
                         testing::Values(
                             // A carriage return with a line feed, a carriage return alone and a
                             // line feed alone each end a line.
                             ScanCase{"a\r\nb\rc\nd", "A@1 B@2 C@3 D@4"},
                             ScanCase{"a\n\rb", "A@1 B@3"}, ScanCase{"a\r\rb", "A@1 B@3"},
                             // Character 26 ends the source; nothing after it is read.
                             ScanCase{"a\x1a b", "A@1"}, ScanCase{"a\r\n\x1a\r\nb", "A@1"}));

TEST(Scanner, IdentifierSetsHoldLettersUnderscoreAndDigits) {
  int starts = 0, chars = 0;
  for (int c = 0; c < 256; ++c) {
    starts += Qrf::IsIdentStart(static_cast<unsigned char>(c));
    chars += Qrf::IsIdentChar(static_cast<unsigned char>(c));
    if (c >= 128) {
      EXPECT_FALSE(Qrf::IsIdentChar(static_cast<unsigned char>(c))) << c;
    }
  }
  EXPECT_EQ(starts, 53);
  EXPECT_EQ(chars, 63);
  EXPECT_TRUE(Qrf::IsIdentStart('_') && Qrf::IsIdentStart('z') && !Qrf::IsIdentStart('0'));
  EXPECT_TRUE(Qrf::IsIdentChar('9') && !Qrf::IsIdentChar('$') && !Qrf::IsIdentChar('\''));
}

TEST(Scanner, LineCountsFollowTheLineEnds) {
  struct Case {
    std::string source;
    uint32_t lines;
  };
  const Case cases[] = {
      {"", 0},       {"\x1a", 0},       {"a", 1},         {"a\r\n", 1},  {"a\r\n\x1a", 1},
      {"a\n", 1},    {"a\r", 1},        {"a\r\n\r\n", 2}, {"\r\n", 1},   {"\n\r", 2},
      {"a\r\nb", 2}, {"a\x1a\r\nb", 1}, {"\r\r\r", 3},    {"\n\n\n", 3}, {"\r\n\n", 2},
  };
  for (const Case& c : cases) {
    QrfTest::ListSource(c.source, false);
    EXPECT_EQ(Qrf::LineNo, c.lines) << testing::PrintToString(c.source);
  }
}

TEST(Scanner, EveryCharacterReachesTheListingInItsPlace) {
  // Tabs, control characters and bytes of 128 and above pass unchanged; the
  // line ends become CR LF.
  std::string line = "\tx := 'a\x01\x7f\x80\xff';\x0c (* \x9b *) {\x86} ";
  const auto listed = QrfTest::ListSource(line + "\n" + line + "\r" + line, false);
  const std::string expected =
      "     1 " + line + "\r\n     2 " + line + "\r\n     3 " + line + "\r\n";
  EXPECT_EQ(listed.listing, expected);
}

TEST(Scanner, EmptyLinesHoldTheirNumberAndOneBlank) {
  EXPECT_EQ(QrfTest::ListSource("\r\n\r\n", false).listing, "     1 \r\n     2 \r\n");
}

TEST(Scanner, AnIdentifierLongerThan255CharactersReachesTheListingWhole) {
  const std::string longIdent = std::string(300, 'a') + "Z";
  const auto listed = QrfTest::ListSource("x " + longIdent + " y", false);
  EXPECT_EQ(listed.listing, "     1 x " + longIdent + " y\r\n");
  EXPECT_EQ(IndexOf("x " + longIdent + " y"), "AAAAAAAAAAAAAAAAAAAA@1 X@1 Y@1");
}

TEST(Scanner, IdentifiersAndLinesRunAcrossTheReadBuffer) {
  // Lines and identifiers longer than the read buffer, and a state left
  // open where one buffer ends and the next begins.
  const size_t size = Console::TextBufferSize;
  std::string source = std::string(size - 3, ' ') + "abcdef (" + "* x *) y\r\n";
  source += "q" + std::string(size, 'w') + " z";
  EXPECT_EQ(IndexOf(source), "ABCDEF@1 QWWWWWWWWWWWWWWWWWWW@2 Y@1 Z@2");
  // Two numbers of seven characters, and a line end for the last line.
  EXPECT_EQ(QrfTest::ListSource(source, false).listing.size(), source.size() + 2 * 7 + 2);
}

// On a terminal each new page shows the progress line; a plain stream gets
// none of them.
TEST(Scanner, PagesOpenEverySixtyLines) {
  struct Case {
    int lines;
    const char* progress;
    uint32_t pages;
  };
  const Case cases[] = {
      {0, "", 0},
      {60, "Processing: Line 0 (Page 1)\r", 1},
      {61, "Processing: Line 0 (Page 1)\rProcessing: Line 60 (Page 2)\r", 2},
  };
  for (const Case& c : cases) {
    std::string source;
    for (int i = 0; i < c.lines; ++i) source += "x\r\n";
    const auto listed = QrfTest::ListSource(source, false, 1, true);
    EXPECT_EQ(listed.console, c.progress);
    EXPECT_EQ(Qrf::PageNo, c.pages);
    EXPECT_EQ(QrfTest::ListSource(source, false).console, "");
  }
}

// The number field at every change of the digit count: the number
// right-aligned in six places, or as wide as it is beyond, then one blank.
TEST(Scanner, TheNumberFieldHoldsTheNumberAndOneBlankAtEveryWidth) {
  struct Case {
    uint32_t first;
    const char* listing;
  };
  // clang-format off
  const Case cases[] = {
      {1, "     1 a\r\n     2 b\r\n     3 c\r\n"},
      {8, "     8 a\r\n     9 b\r\n    10 c\r\n"},
      {10, "    10 a\r\n    11 b\r\n    12 c\r\n"},
      {1999, "  1999 a\r\n  2000 b\r\n  2001 c\r\n"},
      {98, "    98 a\r\n    99 b\r\n   100 c\r\n"},
      {998, "   998 a\r\n   999 b\r\n  1000 c\r\n"},
      {9998, "  9998 a\r\n  9999 b\r\n 10000 c\r\n"},
      {99998, " 99998 a\r\n 99999 b\r\n100000 c\r\n"},
      {999998, "999998 a\r\n999999 b\r\n1000000 c\r\n"},
      {9999998, "9999998 a\r\n9999999 b\r\n10000000 c\r\n"},
      {99999998, "99999998 a\r\n99999999 b\r\n100000000 c\r\n"},
      {999999998, "999999998 a\r\n999999999 b\r\n1000000000 c\r\n"},
      {4294967293u, "4294967293 a\r\n4294967294 b\r\n4294967295 c\r\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    const auto listed = QrfTest::ListSource("a\r\nb\r\nc\r\n", false, c.first);
    EXPECT_EQ(listed.listing, c.listing) << c.first;
  }
  // Lines numbered on beyond the width, also when the buffer held other text.
  std::string source;
  for (int i = 0; i < 5000; ++i) source += "xxxxxxxxxxxxxxxxxxxx\r\n";
  const std::string listing = QrfTest::ListSource(source, false, 9999001).listing;
  EXPECT_NE(listing.find("\r\n9999999 xxxxxxxxxxxxxxxxxxxx\r\n10000000 xxxxxxxxxxxxxxxxxxxx\r\n"),
            std::string::npos);
  EXPECT_NE(listing.find("\r\n10004000 xxxxxxxxxxxxxxxxxxxx\r\n"), std::string::npos);
}

// A line number has 32 bits: a source of more lines ends the run with a
// message instead of numbering on from 0.
TEST(ScannerDeathTest, ASourceOfMoreLinesThanANumberHoldsEndsTheRun) {
  EXPECT_EXIT(QrfTest::ListSource("a\r\nb\r\n", false, 4294967295u), testing::ExitedWithCode(251),
              "");
}

// The source scanned in two spans, the bytes behind the first span being
// the source's own (letters and digits among them) and those behind the
// source letters: the listing and the index of the whole source at every
// cut, whatever the scanner may read beyond a span's end.
struct SpansScanned {
  std::string listing, index;
};
SpansScanned ScanInTwoSpans(const std::string& source, size_t cut) {
  std::vector<unsigned char> bytes(source.begin(), source.end());
  bytes.resize(source.size() + Qrf::ScanReadSlack, 'x');
  std::vector<unsigned char> buffer(1024 + Console::TextOutSlack);
  std::string listing;
  Qrf::ListingOut out;
  out.start = out.pos = buffer.data();
  out.limit = buffer.data() + 1024;
  out.target = &listing;
  out.flush = [](Qrf::ListingOut& o) {
    static_cast<std::string*>(o.target)->append(o.start, o.pos);
    o.pos = o.start;
  };
  Qrf::ResetIndex();
  Qrf::IdentText ident;
  Qrf::ScanCursor cursor;
  cursor.index = &Qrf::Index();
  cursor.ident = &ident;
  cursor.out = &out;
  Qrf::StartScan(cursor, 1);
  Qrf::ScanSpan(cursor, bytes.data(), bytes.data() + cut);
  Qrf::ScanSpan(cursor, bytes.data() + cut, bytes.data() + source.size());
  Qrf::FinishScan(cursor);
  out.flush(out);
  std::string index;
  for (const Qrf::IndexEntry& entry : Qrf::IndexEntries()) {
    index += entry.Key + "@";
    for (const uint32_t line : entry.Lines) index += std::to_string(line) + ",";
    index += ' ';
  }
  return {listing, index};
}

TEST(Scanner, SpansCutAnywhereGiveTheListingAndIndexOfTheWholeSource) {
  const std::string sources[] = {
      "ab cd 12ef x'y'z {u} (*w*) v (x) (\r\n*k*) 9 q",
      std::string(61, ' ') + "abcdef 12gh" + std::string(50, '.') + "ij",
      std::string(62, ' ') + "1a b\r\n" + std::string(57, ' ') + "cd(",
      // A number's last digit at a group's last place, a letter at the next
      // group's first: an identifier behind the number (GH), and where an
      // identifier holds the digit, one identifier (X1Y).
      std::string(62, ' ') + "12gh" + std::string(60, ' ') + "x1y",
      // Lines longer than the listing's buffer of 1024 bytes.
      "x " + std::string(2500, '.') + " y\r\n" + std::string(1000, '-') + "\r\nz",
  };
  for (const std::string& source : sources) {
    const SpansScanned whole = ScanInTwoSpans(source, source.size());
    EXPECT_NE(whole.index, "");
    // Each line behind its number, as the sources' lines end with CR LF.
    std::string numbered;
    size_t from = 0;
    for (int number = 1; from <= source.size(); ++number) {
      const size_t lineEnd = std::min(source.find("\r\n", from), source.size());
      char field[16];
      std::snprintf(field, sizeof field, "%6d ", number);
      numbered += field + source.substr(from, lineEnd - from) + "\r\n";
      from = lineEnd + 2;
    }
    EXPECT_EQ(whole.listing, numbered);
    for (size_t cut = 0; cut <= source.size(); ++cut) {
      const SpansScanned two = ScanInTwoSpans(source, cut);
      EXPECT_EQ(two.listing, whole.listing) << cut << " " << source;
      EXPECT_EQ(two.index, whole.index) << cut << " " << source;
    }
  }
  Qrf::ResetIndex();
}

// Every byte between two letters, at every place of a group of 64 (the
// classifier takes each place in a lane of its own): an identifier
// character joins them, a line end parts them onto two lines, a quote or a
// { hides the rest of the line, a 26 ends the source, any other byte parts
// them.
TEST(Scanner, EveryByteAtEveryPlaceOfAGroupIsReadAsItsClass) {
  for (int c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    std::string expected;
    if (Qrf::IsIdentChar(byte)) {
      const char upper = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      expected = std::string("A") + upper + "B@1, X@1, ";
    } else if (c == 13 || c == 10) {
      expected = "A@1, B@2, X@2, ";
    } else if (c == '\'' || c == '{' || c == 26) {
      expected = "A@1, ";
    } else {
      expected = "A@1, B@1, X@1, ";
    }
    for (size_t place = 0; place < 64; ++place) {
      const std::string source =
          std::string(place, ' ') + "a" + static_cast<char>(byte) + "b x" + std::string(70, ' ');
      EXPECT_EQ(ScanInTwoSpans(source, source.size()).index, expected) << c << " at " << place;
    }
  }
  Qrf::ResetIndex();
}

TEST(Scanner, LinesBeyond65535AreNumberedOn) {
  std::string source;
  for (int i = 0; i < 100001; ++i) source += "x\n";
  const auto listed = QrfTest::ListSource(source + "last", false);
  EXPECT_EQ(Qrf::LineNo, 100002u);
  EXPECT_NE(listed.listing.find("\r\n 65536 x\r\n"), std::string::npos);
  EXPECT_NE(listed.listing.find("\r\n100000 x\r\n100001 x\r\n100002 last\r\n"), std::string::npos);
}

}  // namespace
