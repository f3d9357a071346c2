#include "engine/scanner.h"

#include <array>
#include <cstring>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "console/processors.h"
#include "engine/identchars.h"
#include "engine/runstate.h"

namespace Qrf {
namespace {

constexpr uint8_t StartBit = IdentStartBit, CharBit = IdentCharBit, DigitBit = IdentDigitBit;
constexpr const std::array<uint8_t, 256>& Classes = IdentClasses;

inline bool IsLineEnd(unsigned char c) {
  return c == 13 || c == 10 || c == Console::EofChar;
}

// The bytes of a group of 64, one bit each (bit i for the byte at base + i).
struct GroupBits {
  uint64_t letter;  // letters and the underscore: the characters that start an identifier
  uint64_t digit;
  uint64_t lineEnd;         // 13, 10, 26
  uint64_t returns, feeds;  // 13 and 10 alone
  uint64_t quote, openBrace, closeBrace, openParen, star, closeParen;
};

// The bytes of a group of 64 that ordinary text and its identifiers need,
// one bit each (the scanner's own classifier; the survey takes GroupBits).
struct TextBits {
  uint64_t letter;  // letters and the underscore
  uint64_t digit;
  uint64_t stops;      // ' { 13 10 26: where ordinary text always stops
  uint64_t openParen;  // (
  uint64_t starOrEnd;  // * 13 10 26: a ( in front of one of these may open a comment
};

// The masks that ordinary text and its identifiers need, of one group.
struct TextMasks {
  uint64_t nonIdent;    // the bytes that end an identifier: neither identifier
                        // characters nor beyond the span's end
  uint64_t start;       // identifier starts, as in Masks
  uint64_t afterDigit;  // letters right behind a digit, as in Masks
  uint64_t text;        // stops in ordinary text, as in Masks
  uint64_t lastDigit;   // 1 where the group's last byte is a digit
};

// What the scanner looks for in a group of 64 bytes. Each stop mask holds
// the line ends and, in the group where the span ends, the bit for its end.
struct Masks {
  uint64_t ident;       // identifier characters
  uint64_t start;       // letters not right behind an identifier character: identifier starts
  uint64_t afterDigit;  // letters right behind a digit: starts when only digits lead to them
  uint64_t text;        // stops in ordinary text: ' { and a ( that may open a comment
  uint64_t quote;       // stops in a string: '
  uint64_t brace;       // stops in a { comment: }
  uint64_t star;        // stops in a (* comment: a * that may close it
  uint64_t lineEnd;     // 13, 10, 26
};

constexpr uint64_t TopBit = uint64_t{1} << 63;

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
  const size_t kept = std::min(ident.Length, IdentText::Capacity);
  std::memcpy(ident.Text + kept, from, std::min(IdentText::Capacity - kept, count));
  ident.Length += count;
}

// The identifier kept across spans has ended on `line`.
void EndKeptIdent(ScanCursor& c, uint32_t line) {
  IdentText& ident = *c.ident;
  c.index->EndIdent(ident.Text, std::min(ident.Length, IdentText::Capacity), line);
  ident.Length = 0;
}

// The room a line end asks for behind the line's bytes: the line copied 16
// or 32 bytes at a time (CopyWidth; the last piece partly used: the source
// has as much readable behind a span), then its CR LF and the next line's
// number in 16.
constexpr size_t LineRoom = 2 + 32;

// Counts the next line: a new page first when the current one is full,
// then the line and its number. False, with the source ended, when the
// count is spent. The counts and the number may be the scanner's locals,
// which stay its own; the caller writes the number.
__attribute__((always_inline)) inline bool BeginLine(ScanCursor& c, uint32_t& line,
                                                     uint32_t& pageLinesLeft, LineField& field) {
  if (line == UINT32_MAX) {
    c.tooManyLines = c.ended = true;
    return false;
  }
  if (pageLinesLeft == 0) {
    pageLinesLeft = LinesPerPage;
    ++c.page;
    if (c.onNewPage) {
      c.line = line;
      c.onNewPage(c);
    }
  }
  --pageLinesLeft;
  ++line;
  field.Increment();
  return true;
}

// Begins the next line of the cursor, its number into the listing.
inline bool OpenLine(ScanCursor& c) {
  unsigned char* pos = Room(*c.out, 32);
  if (!BeginLine(c, c.line, c.pageLinesLeft, c.field)) return false;
  c.field.WriteTo(pos);
  c.out->pos = pos + c.field.length;
  c.lineOpen = true;
  return true;
}

// Of the letters right behind a digit, those that start an identifier: the
// run of identifier characters before them holds digits only. That run
// never reaches back past the span's start or the start of the text the
// letter stands in (a non-identifier character always stands there).
inline uint64_t StartsBehindDigits(uint64_t letters, const unsigned char* base,
                                   const unsigned char* spanStart) {
  uint64_t starts = 0;
  while (letters) {
    const int bit = __builtin_ctzll(letters);
    letters &= letters - 1;
    const unsigned char* p = base + bit - 1;
    while (p >= spanStart && (Classes[*p] & DigitBit)) --p;
    if (p < spanStart || !(Classes[*p] & CharBit)) starts |= uint64_t{1} << bit;
  }
  return starts;
}

#if !defined(__x86_64__)

namespace plain {

// Any processor: a byte at a time.
__attribute__((always_inline)) inline GroupBits Classify(const unsigned char* p) {
  GroupBits b{};
  for (int i = 0; i < 64; ++i) {
    const unsigned char c = p[i];
    const uint64_t bit = uint64_t{1} << i;
    if (Classes[c] & StartBit) b.letter |= bit;
    if (Classes[c] & DigitBit) b.digit |= bit;
    if (IsLineEnd(c)) b.lineEnd |= bit;
    if (c == 13) b.returns |= bit;
    if (c == 10) b.feeds |= bit;
    if (c == '\'') b.quote |= bit;
    if (c == '{') b.openBrace |= bit;
    if (c == '}') b.closeBrace |= bit;
    if (c == '(') b.openParen |= bit;
    if (c == '*') b.star |= bit;
    if (c == ')') b.closeParen |= bit;
  }
  return b;
}

// What ordinary text needs, from the whole classification.
inline TextBits ClassifyText(const unsigned char* p) {
  const GroupBits b = Classify(p);
  return {b.letter, b.digit, b.quote | b.openBrace | b.lineEnd, b.openParen, b.star | b.lineEnd};
}

// The bytes `c`, 13, 10 and 26.
inline uint64_t BitsOfOrLineEnd(const unsigned char* p, unsigned char c) {
  uint64_t bits = 0;
  for (int i = 0; i < 64; ++i)
    if (p[i] == c || IsLineEnd(p[i])) bits |= uint64_t{1} << i;
  return bits;
}

// A line's bytes are copied 16 at a time.
constexpr size_t CopyWidth = 16;
inline void CopyPiece(unsigned char* to, const unsigned char* from) {
  std::memcpy(to, from, 16);
}

#include "engine/scanner_loop.inc"

}  // namespace plain

#else

namespace sse2 {

// SSE2, which every x86-64 processor has: 16 bytes at a time.
__attribute__((always_inline)) inline GroupBits Classify(const unsigned char* p) {
  GroupBits b{};
  for (int lane = 0; lane < 4; ++lane) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * lane));
    // Unsigned ranges: x - low is at most high - low.
    const __m128i fromA = _mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i letter =
        _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(fromA, _mm_set1_epi8(25)), fromA),
                     _mm_cmpeq_epi8(v, _mm_set1_epi8('_')));
    const __m128i from0 = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(from0, _mm_set1_epi8(9)), from0);
    const __m128i cr = _mm_cmpeq_epi8(v, _mm_set1_epi8(13));
    const __m128i lf = _mm_cmpeq_epi8(v, _mm_set1_epi8(10));
    const __m128i lineEnd =
        _mm_or_si128(_mm_or_si128(cr, lf), _mm_cmpeq_epi8(v, _mm_set1_epi8(Console::EofChar)));
    auto bits = [&](__m128i m) {
      return uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(m))} << (16 * lane);
    };
    auto is = [&](char c) { return bits(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))); };
    b.letter |= bits(letter);
    b.digit |= bits(digit);
    b.lineEnd |= bits(lineEnd);
    b.returns |= bits(cr);
    b.feeds |= bits(lf);
    b.quote |= is('\'');
    b.openBrace |= is('{');
    b.closeBrace |= is('}');
    b.openParen |= is('(');
    b.star |= is('*');
    b.closeParen |= is(')');
  }
  return b;
}

// The scanner's own: only what ordinary text needs, in five masks.
__attribute__((always_inline)) inline TextBits ClassifyText(const unsigned char* p) {
  TextBits b{};
  for (int lane = 0; lane < 4; ++lane) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * lane));
    // A range as one signed compare: x - low + 128 is below high - low + 1 - 128.
    const __m128i fromA = _mm_add_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)),
                                       _mm_set1_epi8(static_cast<char>(0x80 - 'a')));
    const __m128i letter = _mm_or_si128(_mm_cmpgt_epi8(_mm_set1_epi8(-128 + 26), fromA),
                                        _mm_cmpeq_epi8(v, _mm_set1_epi8('_')));
    const __m128i from0 = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - '0')));
    const __m128i digit = _mm_cmpgt_epi8(_mm_set1_epi8(-128 + 10), from0);
    const __m128i lineEnd = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(13)), _mm_cmpeq_epi8(v, _mm_set1_epi8(10))),
        _mm_cmpeq_epi8(v, _mm_set1_epi8(Console::EofChar)));
    const __m128i stops = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\'')), _mm_cmpeq_epi8(v, _mm_set1_epi8('{'))),
        lineEnd);
    auto bits = [&](__m128i m) {
      return uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(m))} << (16 * lane);
    };
    b.letter |= bits(letter);
    b.digit |= bits(digit);
    b.stops |= bits(stops);
    b.openParen |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('(')));
    b.starOrEnd |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('*')), lineEnd));
  }
  return b;
}

// The bytes `c`, 13, 10 and 26.
__attribute__((always_inline)) inline uint64_t BitsOfOrLineEnd(const unsigned char* p,
                                                               unsigned char c) {
  uint64_t bits = 0;
  for (int lane = 0; lane < 4; ++lane) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * lane));
    const __m128i m =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c))),
                                  _mm_cmpeq_epi8(v, _mm_set1_epi8(13))),
                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(10)),
                                  _mm_cmpeq_epi8(v, _mm_set1_epi8(Console::EofChar))));
    bits |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(m))} << (16 * lane);
  }
  return bits;
}

// A line's bytes are copied 16 at a time.
constexpr size_t CopyWidth = 16;
inline void CopyPiece(unsigned char* to, const unsigned char* from) {
  std::memcpy(to, from, 16);
}

#include "engine/scanner_loop.inc"

}  // namespace sse2

// The AVX2 classifier's tables: a byte's classes are the bits that both the
// entry of its low four bits and that of its high four bits hold (a byte of
// 128 or more has none). Each class is a set of low nibbles times a set of
// high nibbles; the marks (line ends and the bytes ordinary text stops at)
// and the identifier characters take a pair of tables each.
constexpr uint8_t ReturnOrFeedBit = 1, EofBit = 2, QuoteBit = 4, OpenBraceBit = 8, StarBit = 0x20,
                  OpenParenBit = 0x80;
constexpr uint8_t TextStopBits = ReturnOrFeedBit | EofBit | QuoteBit | OpenBraceBit;
constexpr uint8_t StarOrEndBits = StarBit | ReturnOrFeedBit | EofBit;
// 13 and 10 (low D and A, high 0), 26 (A, 1), ' (7, 2), { (B, 7), * (A, 2), ( (8, 2).
constexpr std::array<uint8_t, 16> MarkLow = [] {
  std::array<uint8_t, 16> t{};
  t[0xA] = ReturnOrFeedBit | EofBit | StarBit;
  t[0xD] = ReturnOrFeedBit;
  t[0x7] = QuoteBit;
  t[0xB] = OpenBraceBit;
  t[0x8] = OpenParenBit;
  return t;
}();
constexpr std::array<uint8_t, 16> MarkHigh = [] {
  std::array<uint8_t, 16> t{};
  t[0x0] = ReturnOrFeedBit;
  t[0x1] = EofBit;
  t[0x2] = QuoteBit | StarBit | OpenParenBit;
  t[0x7] = OpenBraceBit;
  return t;
}();
// A-O and a-o (low 1-F, high 4 and 6), P-Z and p-z (0-A, 5 and 7), _ (F, 5),
// the digits (0-9, 3).
constexpr uint8_t LettersAToOBit = 1, LettersPToZBit = 2, UnderscoreBit = 4, DigitClassBit = 0x80;
constexpr std::array<uint8_t, 16> IdentLow = [] {
  std::array<uint8_t, 16> t{};
  for (int i = 0; i < 16; ++i) {
    if (i >= 1) t[i] |= LettersAToOBit;
    if (i <= 10) t[i] |= LettersPToZBit;
    if (i <= 9) t[i] |= DigitClassBit;
  }
  t[15] |= UnderscoreBit;
  return t;
}();
constexpr std::array<uint8_t, 16> IdentHigh = [] {
  std::array<uint8_t, 16> t{};
  t[0x3] = DigitClassBit;
  t[0x4] = t[0x6] = LettersAToOBit;
  t[0x5] = LettersPToZBit | UnderscoreBit;
  t[0x7] = LettersPToZBit;
  return t;
}();

// Every byte's classes from the tables are those the scanner reads it as.
constexpr bool NibbleTablesHold() {
  for (int c = 0; c < 256; ++c) {
    auto classes = [c](const std::array<uint8_t, 16>& low, const std::array<uint8_t, 16>& high) {
      return c >= 128 ? 0 : low[c & 15] & high[c >> 4];
    };
    const int marks = classes(MarkLow, MarkHigh), ident = classes(IdentLow, IdentHigh);
    const bool lineEnd = c == 13 || c == 10 || c == Console::EofChar;
    if (((marks & TextStopBits) != 0) != (lineEnd || c == '\'' || c == '{')) return false;
    if (((marks & StarOrEndBits) != 0) != (lineEnd || c == '*')) return false;
    if (((marks & OpenParenBit) != 0) != (c == '(')) return false;
    // A letter's entries share a letter bit and no digit bit: it is the
    // one positive byte (taken by a signed compare).
    if ((static_cast<int8_t>(ident) > 0) != ((Classes[c] & StartBit) != 0)) return false;
    if (((ident & DigitClassBit) != 0) != ((Classes[c] & DigitBit) != 0)) return false;
  }
  return true;
}
static_assert(NibbleTablesHold());

// The same loop with AVX2 code throughout, used where the processor has it.
// GCC compiles it for AVX2 alone; other compilers (clang, in the fuzzing
// build) keep to SSE2.
#if defined(__GNUC__) && !defined(__clang__)
#define QRF_SCAN_AVX2 1
#pragma GCC push_options
#pragma GCC target("avx2")

namespace avx2 {

// AVX2, where the processor has it (chosen at run time): 32 bytes at a time.
__attribute__((always_inline)) inline GroupBits Classify(const unsigned char* p) {
  GroupBits b{};
  for (int lane = 0; lane < 2; ++lane) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * lane));
    const __m256i fromA =
        _mm256_sub_epi8(_mm256_or_si256(v, _mm256_set1_epi8(0x20)), _mm256_set1_epi8('a'));
    const __m256i letter =
        _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(fromA, _mm256_set1_epi8(25)), fromA),
                        _mm256_cmpeq_epi8(v, _mm256_set1_epi8('_')));
    const __m256i from0 = _mm256_sub_epi8(v, _mm256_set1_epi8('0'));
    const __m256i digit = _mm256_cmpeq_epi8(_mm256_min_epu8(from0, _mm256_set1_epi8(9)), from0);
    const __m256i cr = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(13));
    const __m256i lf = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(10));
    const __m256i lineEnd = _mm256_or_si256(
        _mm256_or_si256(cr, lf), _mm256_cmpeq_epi8(v, _mm256_set1_epi8(Console::EofChar)));
    const int shift = 32 * lane;
    auto bits = [&](__m256i m) {
      return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(m))} << shift;
    };
    auto is = [&](char c) { return bits(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(c))); };
    b.letter |= bits(letter);
    b.digit |= bits(digit);
    b.lineEnd |= bits(lineEnd);
    b.returns |= bits(cr);
    b.feeds |= bits(lf);
    b.quote |= is('\'');
    b.openBrace |= is('{');
    b.closeBrace |= is('}');
    b.openParen |= is('(');
    b.star |= is('*');
    b.closeParen |= is(')');
  }
  return b;
}

// A table twice over, as the 32-byte shuffle reads it (each 16-byte half
// looks up its own bytes).
struct alignas(32) Table32 {
  uint8_t bytes[32];
};
constexpr Table32 Twice(const std::array<uint8_t, 16>& t) {
  Table32 v{};
  for (int i = 0; i < 32; ++i) v.bytes[i] = t[i % 16];
  return v;
}
constexpr Table32 MarkLow32 = Twice(MarkLow), MarkHigh32 = Twice(MarkHigh);
constexpr Table32 IdentLow32 = Twice(IdentLow), IdentHigh32 = Twice(IdentHigh);

__attribute__((always_inline)) inline __m256i TableOf(const Table32& t) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(t.bytes));
}

// Where the bytes have none of `bits` among their classes.
__attribute__((always_inline)) inline __m256i Without(__m256i classes, uint8_t bits) {
  return _mm256_cmpeq_epi8(_mm256_and_si256(classes, _mm256_set1_epi8(static_cast<char>(bits))),
                           _mm256_setzero_si256());
}

// The scanner's own: only what ordinary text needs, in five masks, from
// two pairs of nibble tables (NibbleTablesHold).
__attribute__((always_inline)) inline TextBits ClassifyText(const unsigned char* p) {
  const __m256i markLow = TableOf(MarkLow32), markHigh = TableOf(MarkHigh32);
  const __m256i identLow = TableOf(IdentLow32), identHigh = TableOf(IdentHigh32);
  TextBits b{};
  for (int lane = 0; lane < 2; ++lane) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * lane));
    // A byte's low four bits index the low tables as it stands (a byte of
    // 128 or more finds 0 there).
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
    const __m256i marks =
        _mm256_and_si256(_mm256_shuffle_epi8(markLow, v), _mm256_shuffle_epi8(markHigh, high));
    const __m256i ident =
        _mm256_and_si256(_mm256_shuffle_epi8(identLow, v), _mm256_shuffle_epi8(identHigh, high));
    const int shift = 32 * lane;
    auto bits = [&](__m256i m) {
      return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(m))} << shift;
    };
    // The classes in bit 7 are the movemask itself, the letters the bytes
    // above 0 taken as signed; the others are found where the bytes have
    // none of them, and turned round below.
    b.letter |= bits(_mm256_cmpgt_epi8(ident, _mm256_setzero_si256()));
    b.digit |= bits(ident);
    b.stops |= bits(Without(marks, TextStopBits));
    b.openParen |= bits(marks);
    b.starOrEnd |= bits(Without(marks, StarOrEndBits));
  }
  b.stops = ~b.stops;
  b.starOrEnd = ~b.starOrEnd;
  return b;
}

// The bytes `c`, 13, 10 and 26.
__attribute__((always_inline)) inline uint64_t BitsOfOrLineEnd(const unsigned char* p,
                                                               unsigned char c) {
  uint64_t bits = 0;
  for (int lane = 0; lane < 2; ++lane) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * lane));
    const __m256i m = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(c))),
                        _mm256_cmpeq_epi8(v, _mm256_set1_epi8(13))),
        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(10)),
                        _mm256_cmpeq_epi8(v, _mm256_set1_epi8(Console::EofChar))));
    bits |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(m))} << (32 * lane);
  }
  return bits;
}

// A line's bytes are copied 32 at a time, in one register each (a 32-byte
// memcpy would be two of 16).
constexpr size_t CopyWidth = 32;
inline void CopyPiece(unsigned char* to, const unsigned char* from) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
}

#include "engine/scanner_loop.inc"

}  // namespace avx2

#pragma GCC pop_options
#endif

#endif

using ScanFunction = void (*)(ScanCursor&, const unsigned char*, const unsigned char*);

using SurveyFunction = void (*)(const unsigned char*, const unsigned char*, SurveyCounts&);

struct ScanFunctions {
  ScanFunction scan;
  SurveyFunction survey;
};

ScanFunctions BestFunctions() {
#if defined(__x86_64__)
#if defined(QRF_SCAN_AVX2)
  if (Console::ProcessorHasAvx2()) return {avx2::Scan, avx2::Survey};
#endif
  return {sse2::Scan, sse2::Survey};
#else
  return {plain::Scan, plain::Survey};
#endif
}

const ScanFunctions scanFunctions = BestFunctions();

}  // namespace

bool IsIdentStart(unsigned char c) {
  return Classes[c] & StartBit;
}
bool IsIdentChar(unsigned char c) {
  return Classes[c] & CharBit;
}

void LineField::Set(uint32_t number) {
  const std::string digits = std::to_string(number);
  char text[16];
  std::memset(text, ' ', sizeof text);
  std::memcpy(text, "\r\n", 2);
  const size_t width = std::max<size_t>(digits.size(), 6);
  std::memcpy(text + 2 + width - digits.size(), digits.data(), digits.size());
  length = static_cast<uint8_t>(width + 1);
  untilCarry = static_cast<uint8_t>(10 - number % 10);
  std::memcpy(&low, text, 8);
  std::memcpy(&high, text + 8, 8);
  PlaceUnits();
}

void LineField::Carry() {
  char text[16];
  std::memcpy(text, &low, 8);
  std::memcpy(text + 8, &high, 8);
  // The field's last digit stands behind the CR LF and the digits before it.
  int i = length;
  while (i >= 2 && text[i] == '9') text[i--] = '0';
  if (i >= 2) {
    text[i] = text[i] == ' ' ? '1' : static_cast<char>(text[i] + 1);
  } else {
    text[2] = '1';
    text[length + 1] = '0';
    text[length + 2] = ' ';
    ++length;
    PlaceUnits();
  }
  untilCarry = 10;
  std::memcpy(&low, text, 8);
  std::memcpy(&high, text + 8, 8);
}

void LineField::PlaceUnits() {
  const unsigned last = length;  // the last digit's place, behind the CR LF
  unitLow = last < 8 ? uint64_t{1} << (8 * last) : 0;
  unitHigh = last < 8 ? 0 : uint64_t{1} << (8 * (last - 8));
}

void StartScan(ScanCursor& c, uint32_t firstLine) {
  c.line = firstLine - 1;
  c.field.Set(firstLine - 1);
  c.page = c.line / LinesPerPage + (c.line % LinesPerPage != 0);
  c.pageLinesLeft = c.line % LinesPerPage == 0 ? 0 : LinesPerPage - c.line % LinesPerPage;
}

void ScanSpan(ScanCursor& c, const unsigned char* p, const unsigned char* end) {
  scanFunctions.scan(c, p, end);
}

void SurveySpan(const unsigned char* p, const unsigned char* end, SurveyCounts& counts) {
  scanFunctions.survey(p, end, counts);
}

void FinishScan(ScanCursor& c) {
  if (c.state == ScanIdent) {
    EndKeptIdent(c, c.line);
    c.state = ScanText;
  }
  c.index->Drain();
  if (c.lineOpen) {
    // A last line without a line end gets one in the listing.
    WriteLineEnd(*c.out);
    c.lineOpen = false;
  }
}

}  // namespace Qrf
