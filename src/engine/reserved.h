// The reserved words of the source language: the 52 words (and directives)
// that the cross-reference leaves out.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace Qrf {

inline constexpr size_t ReservedWordCount = 52;
inline constexpr size_t ReservedWordCapacity = 14;

// In strictly ascending byte order: the binary search relies on it.
// clang-format off
inline constexpr std::array<std::string_view, ReservedWordCount> ReservedWords = {
    "ABSOLUTE",   "AND",    "ARRAY",     "BEGIN",     "CASE",   "CONST",     "CONSTRUCTOR",
    "DESTRUCTOR", "DIV",    "DO",        "DOWNTO",    "ELSE",   "END",       "EXTERNAL",
    "FILE",       "FOR",    "FORWARD",   "FUNCTION",  "GOTO",   "IF",        "IMPLEMENTATION",
    "IN",         "INLINE", "INTERFACE", "INTERRUPT", "LABEL",  "MOD",       "NIL",
    "NOT",        "OBJECT", "OF",        "OR",        "PACKED", "PROCEDURE", "PROGRAM",
    "RECORD",     "REPEAT", "SET",       "SHL",       "SHR",    "STRING",    "THEN",
    "TO",         "TYPE",   "UNIT",      "UNTIL",     "USES",   "VAR",       "VIRTUAL",
    "WHILE",      "WITH",   "XOR",
};
// clang-format on

// True when `ident` is a reserved word in any mix of capital and small
// letters. The key is the identifier's first 127 characters, upper-cased;
// the search finds the first entry not less than the key and tests it.
bool IsReserved(std::string_view ident);

// The reserved words as keys, in a small open-addressing set built when the
// program is compiled.
struct ReservedKeySet {
  static constexpr size_t Size = 128;
  uint64_t k0[Size] = {}, k1[Size] = {};

  static constexpr size_t SlotOf(uint64_t a, uint64_t b) {
    return static_cast<size_t>(((a ^ (b * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull) >> 57);
  }
  constexpr ReservedKeySet() {
    for (std::string_view word : ReservedWords) {
      // The word's characters as a little-endian processor reads them.
      uint64_t a = 0, b = 0;
      for (size_t i = 0; i < word.size(); ++i) {
        const uint64_t c = static_cast<unsigned char>(word[i]);
        if (i < 8)
          a |= c << (8 * i);
        else
          b |= c << (8 * (i - 8));
      }
      size_t i = SlotOf(a, b);
      while (k0[i]) i = (i + 1) % Size;
      k0[i] = a;
      k1[i] = b;
    }
  }
};
inline constexpr ReservedKeySet ReservedKeys{};

// The same as IsReserved for an identifier of at most 14 characters given
// as its key: its characters upper-cased and zero-padded, the first eight
// in `k0` and the next in `k1` as read from memory (on a little-endian
// processor, as every one this runs on).
inline bool IsReservedKey(uint64_t k0, uint64_t k1) {
  for (size_t i = ReservedKeySet::SlotOf(k0, k1); ReservedKeys.k0[i];
       i = (i + 1) % ReservedKeySet::Size) {
    if (ReservedKeys.k0[i] == k0 && ReservedKeys.k1[i] == k1) return true;
  }
  return false;
}

}  // namespace Qrf
