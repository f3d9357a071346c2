// The source scanner and the numbered listing. A small state machine that
// knows just enough of the language to pass over strings and both kinds of
// comment; every finished identifier goes to the index (EndIdent). Every
// character of a source line reaches the listing once and in its place,
// behind the line number.
//
// The scanner takes the source in spans of any length, as a buffer or a
// chunk of the file delivers them: a line, an identifier, a comment or a
// line end (CR in one span, its LF in the next) may run from one span into
// the next. It looks at 64 bytes at a time, classified at once with SIMD
// instructions where the processor has them for what its state looks for
// (ordinary text for identifiers and its stops, a string or a comment for
// its end alone), and stops only at the bytes that matter in its state.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/index.h"
#include "engine/listing.h"

namespace Qrf {

// Scanner states; the state is kept from one line to the next.
enum : uint8_t {
  ScanText = 0,          // ordinary text
  ScanIdent = 1,         // inside an identifier (its characters so far in CurIdent)
  ScanString = 2,        // inside a quoted string
  ScanBraceComment = 3,  // inside a comment opened by {
  ScanAfterParen = 4,    // right after a ( in ordinary text
  ScanParenComment = 5,  // inside a comment opened by (*
  ScanCommentStar = 6,   // inside such a comment, right after a *
};

// The identifier being read when it runs across the end of a span; its first
// 255 characters, as written, and its whole length up to that.
struct IdentText {
  static constexpr size_t Capacity = 255;
  unsigned char Text[Capacity + IdentReadSlack];
  size_t Length = 0;
  std::string_view View() const { return {reinterpret_cast<const char*>(Text), Length}; }
};
inline IdentText CurIdent;

// Membership in the two identifier character sets (letters and the
// underscore; those and the digits). No byte of 128 or more belongs.
bool IsIdentStart(unsigned char c);
bool IsIdentChar(unsigned char c);

// Bytes behind a span that the scanner may read (what they hold does not
// matter), so that it can load 64 bytes at a time.
inline constexpr size_t ScanReadSlack = 64;

// The line number as the listing shows it: right-aligned in six places (as
// wide as it is beyond), then a blank; counted up in decimal text. The text
// is kept behind the CR LF that ends the line before, so that a line's end
// and the next line's number are one 16-byte store (the number has at most
// ten digits). It is kept in two words apart, so that the store is made
// from registers (a word kept in memory and read back with its neighbour
// in one wider load would wait for the store before it). Most steps add one
// to the last digit, the words' units; only every tenth carries.
struct LineField {
  uint64_t low, high;                  // CR LF and the field's characters 0-5, its characters 6-13
  uint64_t unitLow = 0, unitHigh = 0;  // one in the last digit's place
  uint8_t length = 7;                  // the field's characters
  uint8_t untilCarry = 10;             // steps until the last digit is a 9 and the next one carries

  LineField() { Set(0); }
  void Set(uint32_t number);
  // Always inlined: the scanner's loop is too large for the compiler to
  // inline it on its own, and a call on every line keeps the field in
  // memory and the loop's values saved around it.
  __attribute__((always_inline)) void Increment() {
    if (--untilCarry != 0) {
      low += unitLow;
      high += unitHigh;
    } else {
      Carry();
    }
  }
  // The field alone (16 bytes stored, `length` of them the field's).
  void WriteTo(unsigned char* p) const {
    const uint64_t first = low >> 16 | high << 48, second = high >> 16;
    std::memcpy(p, &first, 8);
    std::memcpy(p + 8, &second, 8);
  }
  // CR LF, then the field (16 bytes stored, 2 + `length` of them these).
  void WriteBehindLineEnd(unsigned char* p) const {
    std::memcpy(p, &low, 8);
    std::memcpy(p + 8, &high, 8);
  }

 private:
  // The last digit was a 9: the carry runs on into the digits before it, or
  // a blank before them, or the field grows by a place.
  void Carry();
  // The units for the last digit's place.
  void PlaceUnits();
};

// One scanner at work: its state between spans, its line count, its index
// and its output.
struct ScanCursor {
  IdentTable* index = nullptr;
  ListingOut* out = nullptr;   // where the listing goes
  IdentText* ident = nullptr;  // the identifier that runs across spans
  uint8_t state = ScanText;
  bool lineOpen = false;       // the current line has its number in the listing
  bool afterReturn = false;    // the last span ended with a CR: a LF next belongs to it
  bool ended = false;          // character 26 ended the source
  bool tooManyLines = false;   // the source has more lines than a number holds
  uint32_t line = 0;           // lines begun so far: the number of the current one
  LineField field;             // the number written for the next line, less one
  uint32_t pageLinesLeft = 0;  // lines until the next page opens
  uint32_t page = 0;
  // Called when a line opens a new page, before it is numbered (the
  // progress line); may be null.
  void (*onNewPage)(const ScanCursor&) = nullptr;
};

// Starts `cursor` so that the next line it begins is numbered `firstLine`.
void StartScan(ScanCursor& cursor, uint32_t firstLine);

// Scans the bytes from `p` to `end` (ScanReadSlack readable beyond): lists
// them and enters their identifiers. Nothing after a character 26.
void ScanSpan(ScanCursor& cursor, const unsigned char* p, const unsigned char* end);

// The source has ended: the identifier and the line still open are ended.
void FinishScan(ScanCursor& cursor);

// Surveying the source ahead of a run in several threads.

// The survey of a chunk, taken a stretch at a time: its line ends (CR, LF,
// CR LF as one) up to the first 26, and for each state a line can begin in
// (ScanText, ScanString, ScanBraceComment, ScanAfterParen, ScanParenComment,
// ScanCommentStar, in that order) the state the scanner is in after it.
struct SurveyCounts {
  uint64_t returns = 0, feeds = 0;
  uint64_t pairs = 0;                      // CR LF
  bool afterReturn = false;                // the last byte surveyed was a CR
  const unsigned char* lastEnd = nullptr;  // the last CR or LF of the last stretch
  const unsigned char* eof = nullptr;      // the first 26, where the survey stopped
  uint8_t runs[6] = {ScanText,       ScanString,       ScanBraceComment,
                     ScanAfterParen, ScanParenComment, ScanCommentStar};
  bool met = false;  // all runs are in one state
};
// Surveys the bytes from `p` to `end` (ScanReadSlack readable beyond) into
// `counts`, kept across consecutive stretches; nothing after a 26.
void SurveySpan(const unsigned char* p, const unsigned char* end, SurveyCounts& counts);

}  // namespace Qrf
