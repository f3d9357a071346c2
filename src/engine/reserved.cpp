#include "engine/reserved.h"

#include <algorithm>
#include <cstring>

#include "screen/strings.h"

namespace Qrf {

const std::array<std::string_view, ReservedWordCount> ReservedWords = {
    "ABSOLUTE",   "AND",    "ARRAY",     "BEGIN",     "CASE",   "CONST",     "CONSTRUCTOR",
    "DESTRUCTOR", "DIV",    "DO",        "DOWNTO",    "ELSE",   "END",       "EXTERNAL",
    "FILE",       "FOR",    "FORWARD",   "FUNCTION",  "GOTO",   "IF",        "IMPLEMENTATION",
    "IN",         "INLINE", "INTERFACE", "INTERRUPT", "LABEL",  "MOD",       "NIL",
    "NOT",        "OBJECT", "OF",        "OR",        "PACKED", "PROCEDURE", "PROGRAM",
    "RECORD",     "REPEAT", "SET",       "SHL",       "SHR",    "STRING",    "THEN",
    "TO",         "TYPE",   "UNIT",      "UNTIL",     "USES",   "VAR",       "VIRTUAL",
    "WHILE",      "WITH",   "XOR",
};

namespace {

// Byte order as unsigned values; a text that begins another is the smaller.
bool LessOrEqual(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y;
  }
  return a.size() <= b.size();
}

}  // namespace

bool IsReserved(std::string_view ident) {
  char key[127];
  const size_t length = std::min(ident.size(), sizeof key);
  std::copy_n(ident.data(), length, key);
  QWcrt::StrUpper(key, length);
  const std::string_view k(key, length);
  size_t low = 1, high = ReservedWordCount;
  do {
    const size_t middle = (low + high) / 2;
    if (LessOrEqual(k, ReservedWords[middle - 1]))
      high = middle;
    else
      low = middle + 1;
  } while (low != high);
  return k == ReservedWords[low - 1];
}

namespace {

// The reserved words as keys, in a small open-addressing set.
struct ReservedKeys {
  static constexpr size_t Size = 128;
  uint64_t k0[Size] = {}, k1[Size] = {};

  static size_t SlotOf(uint64_t k0, uint64_t k1) {
    return static_cast<size_t>(((k0 ^ (k1 * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull) >> 57);
  }
  ReservedKeys() {
    for (std::string_view word : ReservedWords) {
      unsigned char bytes[16] = {};
      std::memcpy(bytes, word.data(), word.size());
      uint64_t a, b;
      std::memcpy(&a, bytes, 8);
      std::memcpy(&b, bytes + 8, 8);
      size_t i = SlotOf(a, b);
      while (k0[i]) i = (i + 1) % Size;
      k0[i] = a;
      k1[i] = b;
    }
  }
};

}  // namespace

bool IsReservedKey(uint64_t k0, uint64_t k1) {
  static const ReservedKeys keys;
  for (size_t i = ReservedKeys::SlotOf(k0, k1); keys.k0[i]; i = (i + 1) % ReservedKeys::Size)
    if (keys.k0[i] == k0 && keys.k1[i] == k1) return true;
  return false;
}

}  // namespace Qrf
