#include "engine/scanner.h"

#include <array>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/runstate.h"

namespace Qrf {
namespace {

constexpr uint8_t StartBit = 1, CharBit = 2;

constexpr std::array<uint8_t, 256> MakeClasses() {
  std::array<uint8_t, 256> classes{};
  for (int c = 'A'; c <= 'Z'; ++c) classes[c] = classes[c + 32] = StartBit | CharBit;
  classes['_'] = StartBit | CharBit;
  for (int c = '0'; c <= '9'; ++c) classes[c] = CharBit;
  return classes;
}
constexpr std::array<uint8_t, 256> Classes = MakeClasses();

inline bool IsLineEnd(unsigned char c) {
  return c == 13 || c == 10 || c == Console::EofChar;
}

// What the scanner needs to know of 64 bytes, one bit per byte (bit i for
// the byte at base + i). Each stop mask holds the line ends (13, 10, 26)
// and, in the block where the span ends, the bit for its end.
struct Masks {
  uint64_t ident;   // identifier characters
  uint64_t text;    // stops in ordinary text: identifier starts, ' { ( and line ends
  uint64_t quote;   // stops in a string: '
  uint64_t brace;   // stops in a { comment: }
  uint64_t star;    // stops in a (* comment: *
};

#if defined(__SSE2__)

struct LaneBits {
  uint32_t ident, text, quote, brace, star;
};

inline LaneBits ClassifyLane(const unsigned char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Unsigned ranges: x - low is at most high - low.
  const __m128i fromA = _mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i letter = _mm_cmpeq_epi8(_mm_min_epu8(fromA, _mm_set1_epi8(25)), fromA);
  const __m128i from0 = _mm_sub_epi8(v, _mm_set1_epi8('0'));
  const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(from0, _mm_set1_epi8(9)), from0);
  const __m128i start = _mm_or_si128(letter, _mm_cmpeq_epi8(v, _mm_set1_epi8('_')));
  const __m128i lineEnd =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(13)),
                                _mm_cmpeq_epi8(v, _mm_set1_epi8(10))),
                   _mm_cmpeq_epi8(v, _mm_set1_epi8(Console::EofChar)));
  const __m128i quote = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\'')), lineEnd);
  const __m128i openers = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('{')),
                                       _mm_cmpeq_epi8(v, _mm_set1_epi8('(')));
  const __m128i text = _mm_or_si128(_mm_or_si128(start, quote), openers);
  const __m128i brace = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('}')), lineEnd);
  const __m128i star = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('*')), lineEnd);
  return {static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(start, digit))),
          static_cast<uint32_t>(_mm_movemask_epi8(text)),
          static_cast<uint32_t>(_mm_movemask_epi8(quote)),
          static_cast<uint32_t>(_mm_movemask_epi8(brace)),
          static_cast<uint32_t>(_mm_movemask_epi8(star))};
}

inline Masks ClassifyBytes(const unsigned char* base) {
  Masks m{0, 0, 0, 0, 0};
  for (int lane = 0; lane < 4; ++lane) {
    const LaneBits b = ClassifyLane(base + 16 * lane);
    const int shift = 16 * lane;
    m.ident |= uint64_t{b.ident} << shift;
    m.text |= uint64_t{b.text} << shift;
    m.quote |= uint64_t{b.quote} << shift;
    m.brace |= uint64_t{b.brace} << shift;
    m.star |= uint64_t{b.star} << shift;
  }
  return m;
}

#else

// Other processors: the same masks a byte at a time.
inline Masks ClassifyBytes(const unsigned char* base) {
  Masks m{0, 0, 0, 0, 0};
  for (int i = 0; i < 64; ++i) {
    const unsigned char c = base[i];
    const uint64_t bit = uint64_t{1} << i;
    const bool lineEnd = IsLineEnd(c);
    if (Classes[c] & CharBit) m.ident |= bit;
    if ((Classes[c] & StartBit) || lineEnd || c == '\'' || c == '{' || c == '(') m.text |= bit;
    if (lineEnd || c == '\'') m.quote |= bit;
    if (lineEnd || c == '}') m.brace |= bit;
    if (lineEnd || c == '*') m.star |= bit;
  }
  return m;
}

#endif

inline Masks Classify(const unsigned char* base, const unsigned char* end) {
  Masks m = ClassifyBytes(base);
  const size_t inSpan = static_cast<size_t>(end - base);
  if (inSpan < 64) {
    const uint64_t endBit = uint64_t{1} << inSpan;
    m.text |= endBit;
    m.quote |= endBit;
    m.brace |= endBit;
    m.star |= endBit;
  }
  return m;
}

// Copies the bytes of a line into the listing, 16 at a time (the input
// and the output both have room behind for the last, partly used, 16).
inline void CopyLine(ListingOut& out, const unsigned char* from, size_t count) {
  if (count + 2 + 32 > static_cast<size_t>(out.limit - out.pos)) {
    out.flush(out);
    if (count + 2 + 32 > static_cast<size_t>(out.limit - out.pos)) {
      WriteBytes(out, from, count);
      return;
    }
  }
  unsigned char* to = out.pos;
  for (size_t i = 0; i < count; i += 16) std::memcpy(to + i, from + i, 16);
  out.pos = to + count;
}

void KeepIdentPart(IdentText& ident, const unsigned char* from, const unsigned char* to) {
  const size_t count = static_cast<size_t>(to - from);
  const size_t room = IdentText::Capacity - std::min(ident.Length, IdentText::Capacity);
  std::memcpy(ident.Text + std::min(ident.Length, IdentText::Capacity), from,
              std::min(room, count));
  ident.Length += count;
}

void EndKeptIdent(ScanCursor& c) {
  IdentText& ident = *c.ident;
  c.index->EndIdent(ident.Text, std::min(ident.Length, IdentText::Capacity), c.line);
  ident.Length = 0;
}

// Begins the next line: a new page first when the current one is full,
// then the line's number into the listing. False when the count is spent.
inline bool OpenLine(ScanCursor& c) {
  if (c.line == UINT32_MAX) {
    c.tooManyLines = c.ended = true;
    return false;
  }
  if (c.pageLinesLeft == 0) {
    c.pageLinesLeft = LinesPerPage;
    ++c.page;
    if (c.onNewPage) c.onNewPage(c);
  }
  --c.pageLinesLeft;
  ++c.line;
  c.field.Increment();
  unsigned char* p = Room(c.out, 32);
  std::memcpy(p, c.field.text, 16);
  c.out.pos = p + c.field.length;
  c.lineOpen = true;
  return true;
}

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

void LineField::Set(uint32_t number) {
  value = number;
  const std::string digits = std::to_string(number);
  std::memset(text, ' ', sizeof text);
  const size_t width = std::max<size_t>(digits.size(), 6);
  std::memcpy(text + width - digits.size(), digits.data(), digits.size());
  length = static_cast<uint8_t>(width + 1);
}

// Every digit was a 9 and the number filled its field: one place more.
void LineField::Widen() {
  text[0] = '1';
  text[length - 1] = '0';
  text[length] = ' ';
  ++length;
}

void StartScan(ScanCursor& c, uint32_t firstLine) {
  c.line = firstLine - 1;
  c.field.Set(firstLine - 1);
  c.page = c.line / LinesPerPage + (c.line % LinesPerPage != 0);
  c.pageLinesLeft = c.line % LinesPerPage == 0 ? 0 : LinesPerPage - c.line % LinesPerPage;
}

void ScanSpan(ScanCursor& c, const unsigned char* p, const unsigned char* end) {
  if (c.ended || p == end) return;
  if (c.afterReturn) {
    // A line feed right behind a carriage return belongs to the line end.
    c.afterReturn = false;
    if (*p == 10 && ++p == end) return;
  }
  if (!c.lineOpen) {
    if (*p == Console::EofChar || !OpenLine(c)) {
      c.ended = true;
      return;
    }
  }
  IdentText& ident = *c.ident;
  uint8_t state = c.state;
  const unsigned char* lineStart = p;
  const unsigned char* q = p;  // the next byte to look at
  const unsigned char* base = p;
  Masks m = Classify(base, end);

  // The next byte at or after q whose bit is set in `mask` of its block, or
  // `end`. The block moves on as needed.
  auto seek = [&](uint64_t Masks::*mask) -> const unsigned char* {
    for (;;) {
      const uint64_t bits = (m.*mask) & (~uint64_t{0} << (q - base));
      if (bits) return base + __builtin_ctzll(bits);
      base += 64;
      if (base >= end) return end;
      m = Classify(base, end);
      q = base;
    }
  };
  // The first byte after q that is not an identifier character, or `end`.
  auto identEnd = [&]() -> const unsigned char* {
    for (;;) {
      const uint64_t bits = ~m.ident & (~uint64_t{0} << (q - base));
      if (bits) {
        const unsigned char* at = base + __builtin_ctzll(bits);
        return at < end ? at : end;
      }
      base += 64;
      if (base >= end) return end;
      m = Classify(base, end);
      q = base;
    }
  };
  // Brings the block to q; false when q is at the span's end.
  auto reach = [&]() -> bool {
    if (q >= end) return false;
    if (q - base >= 64) {
      base += (q - base) & ~ptrdiff_t{63};
      m = Classify(base, end);
    }
    return true;
  };

  for (;;) {
    if (!reach()) break;
    const unsigned char* stop;
    switch (state) {
      case ScanIdent: {
        // An identifier that began in an earlier span.
        const unsigned char* identStop = identEnd();
        KeepIdentPart(ident, q, identStop);
        if (identStop == end) goto spanEnd;
        EndKeptIdent(c);
        state = ScanText;
        q = identStop;
        continue;
      }
      case ScanText:
        stop = seek(&Masks::text);
        if (stop == end) goto spanEnd;
        if (Classes[*stop] & StartBit) {
          q = stop + 1;
          if (!reach()) {
            KeepIdentPart(ident, stop, end);
            state = ScanIdent;
            goto spanEnd;
          }
          const unsigned char* identStop = identEnd();
          if (identStop == end) {
            KeepIdentPart(ident, stop, end);
            state = ScanIdent;
            goto spanEnd;
          }
          c.index->EndIdent(stop, static_cast<size_t>(identStop - stop), c.line);
          q = identStop;
          continue;
        }
        switch (*stop) {
          case '\'':
            state = ScanString;
            q = stop + 1;
            continue;
          case '{':
            state = ScanBraceComment;
            q = stop + 1;
            continue;
          case '(':
            state = ScanAfterParen;
            q = stop + 1;
            continue;
        }
        break;  // a line end
      case ScanAfterParen:
        stop = q;
        if (IsLineEnd(*stop)) break;  // the state lives on across the line end
        if (*stop == '*') {
          state = ScanParenComment;
          ++q;
        } else {
          state = ScanText;  // the byte is read again as ordinary text
        }
        continue;
      case ScanString:
        stop = seek(&Masks::quote);
        if (stop == end) goto spanEnd;
        if (*stop == '\'') {
          state = ScanText;
          q = stop + 1;
          continue;
        }
        break;
      case ScanBraceComment:
        stop = seek(&Masks::brace);
        if (stop == end) goto spanEnd;
        if (*stop == '}') {
          state = ScanText;
          q = stop + 1;
          continue;
        }
        break;
      case ScanParenComment:
        stop = seek(&Masks::star);
        if (stop == end) goto spanEnd;
        if (*stop == '*') {
          state = ScanCommentStar;
          q = stop + 1;
          continue;
        }
        break;
      default:  // ScanCommentStar
        stop = q;
        if (IsLineEnd(*stop)) break;
        state = *stop == ')' ? ScanText : *stop == '*' ? ScanCommentStar : ScanParenComment;
        ++q;
        continue;
    }

    // A line end at `stop`: the line into the listing, then the next line
    // begun if the span holds more than its line end.
    CopyLine(c.out, lineStart, static_cast<size_t>(stop - lineStart));
    WriteLineEnd(c.out);
    c.lineOpen = false;
    if (*stop == Console::EofChar) {
      c.ended = true;
      c.state = state;
      return;
    }
    q = stop + 1;
    if (*stop == 13) {
      if (q == end) {
        c.afterReturn = true;
        c.state = state;
        return;
      }
      if (*q == 10) ++q;
    }
    if (q == end) {
      c.state = state;
      return;
    }
    if (*q == Console::EofChar || !OpenLine(c)) {
      c.ended = true;
      c.state = state;
      return;
    }
    lineStart = q;
  }

spanEnd:
  // The line goes on in the next span: what it has so far into the listing.
  CopyLine(c.out, lineStart, static_cast<size_t>(end - lineStart));
  c.state = state;
}

void FinishScan(ScanCursor& c) {
  if (c.state == ScanIdent) {
    EndKeptIdent(c);
    c.state = ScanText;
  }
  if (c.lineOpen) {
    // A last line without a line end gets one in the listing.
    WriteLineEnd(c.out);
    c.lineOpen = false;
  }
}

}  // namespace Qrf
