// The characters of identifiers, as the scanner and the whole program's
// finder read them: letters and the underscore start one; those and the
// digits go on in it. No byte of 128 or more belongs.
#pragma once

#include <array>
#include <cstdint>

namespace Qrf {

inline constexpr uint8_t IdentStartBit = 1, IdentCharBit = 2, IdentDigitBit = 4;

constexpr std::array<uint8_t, 256> MakeIdentClasses() {
  std::array<uint8_t, 256> classes{};
  for (int c = 'A'; c <= 'Z'; ++c) classes[c] = classes[c + 32] = IdentStartBit | IdentCharBit;
  classes['_'] = IdentStartBit | IdentCharBit;
  for (int c = '0'; c <= '9'; ++c) classes[c] = IdentCharBit | IdentDigitBit;
  return classes;
}
inline constexpr std::array<uint8_t, 256> IdentClasses = MakeIdentClasses();

}  // namespace Qrf
