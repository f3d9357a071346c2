// The source scanner and the numbered listing. A small state machine that
// knows just enough of the language to pass over strings and both kinds of
// comment; every finished identifier goes to the index (EndIdent). Every
// character of a source line reaches the listing once and in its place,
// behind the line number.
#pragma once

#include <cstdint>
#include <string_view>

namespace Qrf {

// Scanner states; the state is kept from one line to the next.
enum : uint8_t {
  ScanText = 0,          // ordinary text
  ScanIdent = 1,         // inside an identifier (its characters in CurIdent)
  ScanString = 2,        // inside a quoted string
  ScanBraceComment = 3,  // inside a comment opened by {
  ScanAfterParen = 4,    // right after a ( in ordinary text
  ScanParenComment = 5,  // inside a comment opened by (*
  ScanCommentStar = 6,   // inside such a comment, right after a *
};

inline uint8_t ScanState = ScanText;

// The identifier being read when it runs across the end of the read buffer;
// its first 255 characters, as written.
struct IdentText {
  static constexpr size_t Capacity = 255;
  char Text[Capacity];
  size_t Length = 0;
  std::string_view View() const { return {Text, Length}; }
};
inline IdentText CurIdent;

// Membership in the two identifier character sets (letters and the
// underscore; those and the digits). No byte of 128 or more belongs.
bool IsIdentStart(unsigned char c);
bool IsIdentChar(unsigned char c);

// Lists one source line from Source into Listing: opens a page (with the
// progress line) when the current one is full, numbers the line, copies it
// and hands every identifier that ends on it to EndIdent.
void ListLine();

// PageNo + 1, PageLine 0.
void NewPage();

}  // namespace Qrf
