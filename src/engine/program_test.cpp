// The whole program's pieces that need no files: what the finder takes for
// an include or a unit name, and the names it composes.
#include "engine/program.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct Found {
  std::vector<std::string> includes;  // each with the offset it was inserted at
  std::vector<std::string> units;
};

// Feeds `text` in spans of `step` bytes and takes what the finder finds,
// each include as "NAME@OFFSET" (where the text was cut for it).
Found FindIn(const std::string& text, size_t step) {
  Qrf::ProgramFinder finder(true, true);
  Found found;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  size_t at = 0;
  for (;;) {
    while (finder.Waiting())
      found.includes.push_back(finder.TakeInclude() + "@" + std::to_string(at));
    if (at == text.size() || finder.Ended()) {
      finder.EndOfText();
      while (finder.Waiting())
        found.includes.push_back(finder.TakeInclude() + "@" + std::to_string(at));
      break;
    }
    at += finder.Feed(bytes + at, std::min(step, text.size() - at));
  }
  for (std::string& unit : finder.TakeUnits()) found.units.push_back(unit);
  return found;
}

struct FinderCase {
  const char* text;
  std::vector<std::string> includes;
  std::vector<std::string> units;
};

// A case is named by its text, so that its test's name says what it reads.
void PrintTo(const FinderCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.text);
}

class Finder : public testing::TestWithParam<FinderCase> {};

TEST_P(Finder, FindsIncludesAndUnitsInAnySpans) {
  for (size_t step : {1u, 2u, 3u, 7u, 1000u}) {
    SCOPED_TRACE(step);
    const Found found = FindIn(GetParam().text, step);
    EXPECT_EQ(found.includes, GetParam().includes);
    EXPECT_EQ(found.units, GetParam().units);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Finder,
    testing::Values(
        // Inserted at the start of the line behind the directive's.
        FinderCase{"{$I a.inc}\r\nx", {"a.inc@12"}, {}}, FinderCase{"{$i a}\nx", {"a@7"}, {}},
        FinderCase{"(*$I b.inc*)\rx", {"b.inc@13"}, {}},
        FinderCase{"(*$I  b.inc  *)\r\n", {"b.inc@17"}, {}},
        // The last line, without its end: at the text's end.
        FinderCase{"x {$I a} {$I b}", {"a@15", "b@15"}, {}},
        // The I/O switch, other directives, no name, no directive.
        FinderCase{"{$I+}{$I-}{$IFDEF X}{$I}{$I }{ $I a}{$R+,I-}\r\n", {}, {}},
        // Not in strings or other comments.
        FinderCase{"'{$I a}' { {$I b} } (* {$I c} *)\r\n", {}, {}},
        // A comment left open hides what follows; a 26 ends the text.
        FinderCase{"{ open\r\n{$I a}\r\n", {}, {}}, FinderCase{"{$I a}\x1a{$I b}\r\n", {"a@6"}, {}},
        // Uses clauses: names up to the semicolon, comments between.
        FinderCase{"program P; uses Crt, {x} Dos,\r\n  Utils; var uses_x: Integer;\r\n",
                   {},
                   {"Crt", "Dos", "Utils"}},
        FinderCase{"unit U; interface USES A; implementation uses B, C;", {}, {"A", "B", "C"}},
        FinderCase{"{uses X;} 'uses Y;' (* uses Z; *) Uses W;", {}, {"W"}},
        // "uses" is a word of its own, as the scanner reads words: behind
        // digits alone it begins one, inside another word it does not.
        FinderCase{"Menu uses C; a1uses D; Xuses E; 1uses F; _uses G;", {}, {"C", "F"}},
        FinderCase{"uses\r\n  Alpha1,\r\n  B_2 ;\r\nuses uses;", {}, {"Alpha1", "B_2", "uses"}}));

TEST(ProgramNames, ComposeAsTheCommandLineDoes) {
  EXPECT_EQ(Qrf::ComposedFileName("defs"), "DEFS.PAS");
  EXPECT_EQ(Qrf::ComposedFileName("defs.inc"), "DEFS.INC");
  EXPECT_EQ(Qrf::ComposedFileName("..\\a.b\\defs"), "..\\A.B\\DEFS.PAS");
  EXPECT_EQ(Qrf::ComposedFileName("inc/x."), "INC/X.");
  EXPECT_EQ(Qrf::FolderOf("SUB/X.INC"), "SUB/");
  EXPECT_EQ(Qrf::FolderOf("X.INC"), "");
  EXPECT_TRUE(Qrf::IsStandardUnit("crt"));
  EXPECT_TRUE(Qrf::IsStandardUnit("Graph3"));
  EXPECT_FALSE(Qrf::IsStandardUnit("Utils"));
}

}  // namespace

namespace {

// Long runs of text, comments and strings, passed over sixteen bytes at a
// time, with what matters at every place of a group of sixteen.
TEST(Finder, FindsWhatStandsAnywhereInLongRuns) {
  for (size_t pad = 0; pad < 40; ++pad) {
    SCOPED_TRACE(pad);
    const std::string filler = std::string(pad, 'x') + " := 12 + 3; ";
    const std::string text = filler + filler + "{ " + filler + "} '" + filler + "' " + filler +
                             "uses Alpha" + filler + ";" + filler + "(*" + filler + "*)" + filler +
                             "{$I name.inc}" + filler + "\r\n" + filler + "uses Beta;";
    const Found found = FindIn(text, 1000);
    const size_t cut = text.find("\r\n") + 2;
    EXPECT_EQ(found.includes, std::vector<std::string>{"name.inc@" + std::to_string(cut)});
    std::vector<std::string> units = {"Alpha" + std::string(pad, 'x')};
    if (pad == 0) units = {"Alpha"};
    units.push_back("Beta");
    EXPECT_EQ(found.units, units);
    EXPECT_EQ(FindIn(text, 1).units, units);
  }
}

}  // namespace

namespace {

// A ( at a line's end opens a comment with the * at the next line's start,
// as the scanner reads it, however far the text runs before it.
TEST(Finder, AParenAtALinesEndOpensACommentWithTheStarOfTheNext) {
  for (const char* ends : {"\r\n", "\n", "\r", "\r\n\r\n"}) {
    const std::string text = std::string(40, 'x') + " (" + ends + "*$I a.inc*) {$I b.inc}" +
                             std::string(40, 'y') + " *)\r\n{$I c.inc}\r\n";
    const Found found = FindIn(text, 1000);
    ASSERT_EQ(found.includes.size(), 3u) << text;
    EXPECT_EQ(found.includes[0].substr(0, 6), "a.inc@");
    EXPECT_EQ(found.includes[1].substr(0, 6), "b.inc@");
    EXPECT_EQ(found.includes[2].substr(0, 6), "c.inc@");
  }
}

}  // namespace
