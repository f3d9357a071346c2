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

// For each state, the bytes it must look at: every other byte leaves the
// state as it is and only goes to the listing. Every table holds the line
// ends, so a run of bytes always stops at the end of its line (or at the
// line end that the read buffer keeps behind its last byte).
struct StopTable {
  bool stops[256];
};

constexpr StopTable MakeStops(uint8_t state) {
  StopTable t{};
  for (int c = 0; c < 256; ++c) {
    const uint8_t k = Classes[c];
    switch (state) {
      case ScanText:
        t.stops[c] = k & (StartBit | SpecialBit | LineEndBit);
        break;
      case ScanIdent:
        t.stops[c] = !(k & CharBit);
        break;
      case ScanString:
        t.stops[c] = c == '\'' || (k & LineEndBit);
        break;
      case ScanBraceComment:
        t.stops[c] = c == '}' || (k & LineEndBit);
        break;
      case ScanParenComment:
        t.stops[c] = c == '*' || (k & LineEndBit);
        break;
      default:
        t.stops[c] = true;  // right after ( or *: every byte matters
    }
  }
  return t;
}
constexpr StopTable Stops[7] = {MakeStops(0), MakeStops(1), MakeStops(2), MakeStops(3),
                                MakeStops(4), MakeStops(5), MakeStops(6)};

// The first byte from `p` on that `table` stops at; there is always one.
inline const unsigned char* SkipToStop(const unsigned char* p, const StopTable& table) {
  for (;; p += 4) {
    if (table.stops[p[0]]) return p;
    if (table.stops[p[1]]) return p + 1;
    if (table.stops[p[2]]) return p + 2;
    if (table.stops[p[3]]) return p + 3;
  }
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
    EndIdentPadded(std::string_view(reinterpret_cast<const char*>(start), end - start));
  } else {
    KeepIdentPart(start, end);
    EndIdentPadded(CurIdent.View());
    CurIdent.Length = 0;
  }
}

// Runs the state machine from `p` to the end of the line or of the read
// buffer, whichever comes first, and returns where it stopped: at a line-end
// byte (13, 10 or 26), which may be the one behind the buffer's last byte.
// The bytes themselves are copied to the listing by the caller.
const unsigned char* ScanSpan(const unsigned char* p) {
  uint8_t state = ScanState;
  const unsigned char* identStart = p;
  for (;;) {
    p = SkipToStop(p, Stops[state]);
    const unsigned char c = *p;
    if (Classes[c] & LineEndBit) break;
    switch (state) {
      case ScanIdent:
        // The identifier ends here; the byte is then read as ordinary text.
        EndIdentAt(identStart, p);
        [[fallthrough]];
      case ScanText:
      text:
        if (Classes[c] & StartBit) {
          identStart = p;
          state = ScanIdent;
        } else {
          state = c == '\''  ? ScanString
                  : c == '{' ? ScanBraceComment
                  : c == '(' ? ScanAfterParen
                             : ScanText;
        }
        break;
      case ScanAfterParen:
        if (c != '*') goto text;
        state = ScanParenComment;
        break;
      case ScanString:
      case ScanBraceComment:
        state = ScanText;
        break;
      case ScanParenComment:
        state = ScanCommentStar;
        break;
      case ScanCommentStar:
        state = c == ')' ? ScanText : c == '*' ? ScanCommentStar : ScanParenComment;
        break;
    }
    ++p;
  }
  // An identifier still open keeps what it has so far: the line or the
  // buffer may end it, or the next buffer continue it.
  if (state == ScanIdent) KeepIdentPart(identStart, p);
  ScanState = state;
  return p;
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
  // The number right-aligned in 6 characters (more when it is longer), and a
  // blank. The whole field is blanked first: up to ten digits and the blank.
  void WriteTo(Console::TextFile& listing) const {
    const size_t pad = digits < 6 ? 6 - digits : 0;
    unsigned char* out = Console::TextReserve(listing, 24);
    std::memset(out, ' ', 16);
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
    const size_t body = ScanSpan(span.data()) - span.data();
    Console::TextWrite(listing, std::string_view(reinterpret_cast<const char*>(span.data()), body));
    Console::TextConsume(Source, body);
    if (body < span.size()) break;
  }
  if (ScanState == ScanIdent) {
    EndIdentPadded(CurIdent.View());
    CurIdent.Length = 0;
    ScanState = ScanText;
  }
  Console::TextEndLine(listing);
  Console::TextSkipLine(Source);
}

}  // namespace Qrf
