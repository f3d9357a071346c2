// Decimal digits written fast: two at a time from a table of pairs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Console {

// "00" to "99": the two digits of each value below 100, for writing numbers
// two digits at a time.
extern const char DigitPairs[];

// Writes the decimal digits of `value` into the bytes just before `end`,
// two at a time from the right; returns where they begin.
inline unsigned char* PutDigitsBefore(unsigned char* end, uint32_t value) {
  while (value >= 100) {
    const uint32_t pair = (value % 100) * 2;
    value /= 100;
    *--end = DigitPairs[pair + 1];
    *--end = DigitPairs[pair];
  }
  if (value >= 10) {
    *--end = DigitPairs[value * 2 + 1];
    *--end = DigitPairs[value * 2];
  } else {
    *--end = static_cast<unsigned char>('0' + value);
  }
  return end;
}

// Decimal digits of `value`, right-aligned in `width`, at `out` (which has
// room for max(width, 24) bytes); the count written.
size_t FormatNumber(unsigned char* out, unsigned long long value, unsigned width);

}  // namespace Console
