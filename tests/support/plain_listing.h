// A plain model of the listing, for checking the engine against: the rules
// followed one character at a time, with a map and a set in place of the
// tree and the table, written without regard to speed. It agrees with
// tools/reference_listing.py.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace QrfTest {

// The lines of a source as the text files read them: it ends at its end or
// at the first character 26; a line ends at a carriage return with one line
// feed behind it, a carriage return alone or a line feed alone. A source
// that ends with a line end has no further empty line.
std::vector<std::string> PlainSourceLines(std::string_view source);

// The states of the plain scanner, kept across lines: text, in an
// identifier, in a string, in a { comment, right after a "(", in a comment
// opened by "(*", in it right behind a "*".
enum PlainState {
  PlainText,
  PlainIdent,
  PlainString,
  PlainBrace,
  PlainAfterParen,
  PlainParen,
  PlainParenStar
};

// The state after the character `c` read in `state`. An identifier begins
// where the state becomes PlainIdent and ends where it leaves it; a {
// comment opens where it becomes PlainBrace, a (* comment where it goes
// from PlainAfterParen to PlainParen. A line end ends an identifier (the
// state goes back to PlainText) and leaves every other state as it is.
PlainState PlainStep(PlainState state, unsigned char c);

// True for the reserved words of the language, in any mix of cases.
bool PlainIsReserved(std::string_view identifier);

// One entry of the cross-reference: the first 20 characters of the first
// occurrence as written, and the line of every occurrence in order.
struct PlainEntry {
  std::string spelling;
  std::vector<uint32_t> lines;
};

struct PlainListing {
  std::vector<std::string> lines;           // the source lines
  std::map<std::string, PlainEntry> index;  // by the upper-cased first 20 characters
  size_t longestKey = 0;                    // 0 with an empty index
  size_t occurrences = 0;                   // identifiers entered, reserved words left out
  std::string text;                         // the whole listing file
};

// The listing file of `source`, numbered lines, report and trailer.
PlainListing ListPlainly(std::string_view source);

}  // namespace QrfTest
