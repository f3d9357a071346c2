/*
 * Formats unsigned numbers as right-aligned decimal text: the digit count fixes where the field
 * ends, and the digits are written backwards from there over blanks.
 */
#include "console/digits.h"

#include <cstring>
#include <string>

namespace Console {

const char DigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

namespace {

// Zero counts as one digit, matching the '0' PutDigitsBefore writes; too low a count would make it
// write before the field.
size_t DigitCount(uint32_t v) {
  return v < 10           ? 1
         : v < 100        ? 2
         : v < 1000       ? 3
         : v < 10000      ? 4
         : v < 100000     ? 5
         : v < 1000000    ? 6
         : v < 10000000   ? 7
         : v < 100000000  ? 8
         : v < 1000000000 ? 9
                          : 10;
}

}  // namespace

size_t FormatNumber(unsigned char* out, unsigned long long value, unsigned width) {
  // The helpers take 32 bits, so a larger value would lose its high part there.
  if (value > 0xFFFFFFFFull) {
    const std::string digits = std::to_string(value);
    const size_t pad = width > digits.size() ? width - digits.size() : 0;
    std::memset(out, ' ', pad);
    std::memcpy(out + pad, digits.data(), digits.size());
    return pad + digits.size();
  }
  const auto v = static_cast<uint32_t>(value);
  const size_t digits = DigitCount(v);
  const size_t total = width > digits ? width : digits;
  // Blanks first, eight at a time (out has room for max(width, 24) bytes),
  // then the digits from the right, two at a time.
  if (total <= 24) {
    // These stores blank 24 bytes even for a shorter field, so bytes after the returned count are
    // overwritten too.
    const uint64_t blanks = 0x2020202020202020ull;
    std::memcpy(out, &blanks, 8);
    std::memcpy(out + 8, &blanks, 8);
    std::memcpy(out + 16, &blanks, 8);
  } else {
    std::memset(out, ' ', total);
  }
  // 1234 in width 6 ends at out + 6: "34" lands at offset 4, "12" at 2, and two blanks stay in
  // front.
  PutDigitsBefore(out + total, v);
  return total;
}

}  // namespace Console
