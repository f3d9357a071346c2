#include "engine/scanner.h"

#include <array>
#include <cstring>
#include <string>

#include "console/textfile.h"
#include "engine/driver.h"
#include "engine/index.h"
#include "engine/runstate.h"

namespace Qrf {
namespace {

using Console::TextFile;

constexpr uint8_t StartBit = 1, CharBit = 2, LineEndBit = 4, SpecialBit = 8;

// One table for every test the scanner makes of a byte.
constexpr std::array<uint8_t, 256> MakeClasses() {
  std::array<uint8_t, 256> classes{};
  for (int c = 'A'; c <= 'Z'; ++c) classes[c] = classes[c + 32] = StartBit | CharBit;
  classes['_'] = StartBit | CharBit;
  for (int c = '0'; c <= '9'; ++c) classes[c] = CharBit;
  classes[13] = classes[10] = classes[Console::EofChar] = LineEndBit;
  classes['\''] = classes['{'] = classes['('] = SpecialBit;
  return classes;
}
constexpr std::array<uint8_t, 256> Classes = MakeClasses();

// Bytes that take ordinary text out of state 0.
constexpr uint8_t LeavesText = StartBit | SpecialBit | LineEndBit;

// The number of bytes of `span` before the line ends (13, 10 or 26).
size_t LineBodyLength(const unsigned char* p, size_t size) {
  size_t i = 0;
  while (i < size && !(Classes[p[i]] & LineEndBit)) ++i;
  return i;
}

void KeepIdentPart(const unsigned char* from, const unsigned char* to) {
  const size_t room = IdentText::Capacity - CurIdent.Length;
  const size_t count = std::min(room, static_cast<size_t>(to - from));
  std::memcpy(CurIdent.Text + CurIdent.Length, from, count);
  CurIdent.Length += count;
}

// Ends the identifier that began at `start` in this span (or in an earlier
// one, whose part is in CurIdent) and stops before `end`.
void EndIdentAt(const unsigned char* start, const unsigned char* end) {
  if (CurIdent.Length == 0) {
    EndIdent(std::string_view(reinterpret_cast<const char*>(start), end - start));
  } else {
    KeepIdentPart(start, end);
    EndIdent(CurIdent.View());
    CurIdent.Length = 0;
  }
}

const unsigned char* Find(const unsigned char* p, const unsigned char* end, unsigned char c) {
  const void* hit = std::memchr(p, c, end - p);
  return hit ? static_cast<const unsigned char*>(hit) : end;
}

// Runs the state machine over the bytes [p, end) of one line, none of them a
// line end. The bytes themselves are copied to the listing by the caller.
void ScanSpan(const unsigned char* p, const unsigned char* const end) {
  uint8_t state = ScanState;
  const unsigned char* identStart = p;
  while (p < end) {
    switch (state) {
      case ScanIdent:
        while (p < end && (Classes[*p] & CharBit)) ++p;
        if (p == end) continue;
        EndIdentAt(identStart, p);
        state = ScanText;
        [[fallthrough]];
      case ScanText:
      text:
        while (p < end && !(Classes[*p] & LeavesText)) ++p;
        if (p == end) continue;
        if (Classes[*p] & StartBit) {
          identStart = p;
          state = ScanIdent;
        } else {
          state = *p == '\'' ? ScanString : *p == '{' ? ScanBraceComment : ScanAfterParen;
        }
        ++p;
        break;
      case ScanAfterParen:
        if (*p == '*') {
          state = ScanParenComment;
          ++p;
          break;
        }
        goto text;
      case ScanString:
        p = Find(p, end, '\'');
        if (p < end) state = ScanText, ++p;
        break;
      case ScanBraceComment:
        p = Find(p, end, '}');
        if (p < end) state = ScanText, ++p;
        break;
      case ScanParenComment:
        p = Find(p, end, '*');
        if (p < end) state = ScanCommentStar, ++p;
        break;
      case ScanCommentStar:
        state = *p == ')' ? ScanText : *p == '*' ? ScanCommentStar : ScanParenComment;
        ++p;
        break;
    }
  }
  // An identifier that runs on into the next buffer keeps what it has so far.
  if (state == ScanIdent) KeepIdentPart(identStart, end);
  ScanState = state;
}

// The line number as the listing shows it, counted up in decimal text so
// that numbering a line costs no division.
struct LineNumberText {
  uint32_t value = 0;
  size_t digits = 1;
  char text[16] = {'0'};

  void Set(uint32_t number) {
    value = number;
    const std::string decimal = std::to_string(number);
    digits = decimal.size();
    std::memcpy(text, decimal.data(), digits);
  }
  void Increment() {
    ++value;
    for (size_t i = digits; i-- > 0;) {
      if (text[i] != '9') {
        ++text[i];
        return;
      }
      text[i] = '0';
    }
    std::memmove(text + 1, text, digits++);
    text[0] = '1';
  }
  // The number right-aligned in 6 characters (more when it is longer), and a blank.
  void WriteTo(Console::TextFile& listing) const {
    const size_t pad = digits < 6 ? 6 - digits : 0;
    unsigned char* out = Console::TextReserve(listing, 24);
    std::memset(out, ' ', 8);
    std::memcpy(out + pad, text, digits);
    Console::TextCommit(listing, pad + digits + 1);
  }
};

LineNumberText lineNumber;

}  // namespace

bool IsIdentStart(unsigned char c) {
  return Classes[c] & StartBit;
}
bool IsIdentChar(unsigned char c) {
  return Classes[c] & CharBit;
}

void NewPage() {
  ++PageNo;
  PageLine = 0;
}

void ListLine() {
  if (PageLine == LinesPerPage) {
    NewPage();
    ShowProgress();
  }
  ++LineNo;
  ++PageLine;
  TextFile& listing = Listing;
  if (lineNumber.value + 1 == LineNo)
    lineNumber.Increment();
  else
    lineNumber.Set(LineNo);
  lineNumber.WriteTo(listing);
  for (;;) {
    const auto span = Console::TextPeek(Source);
    if (span.empty()) break;
    const size_t body = LineBodyLength(span.data(), span.size());
    ScanSpan(span.data(), span.data() + body);
    Console::TextWrite(listing, std::string_view(reinterpret_cast<const char*>(span.data()), body));
    Console::TextConsume(Source, body);
    if (body < span.size()) break;
  }
  if (ScanState == ScanIdent) {
    EndIdent(CurIdent.View());
    CurIdent.Length = 0;
    ScanState = ScanText;
  }
  Console::TextEndLine(listing);
  Console::TextSkipLine(Source);
}

}  // namespace Qrf
