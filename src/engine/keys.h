// The keys of the index as the report reads them, and their sort. A key is
// an identifier's first 20 characters, upper-cased.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace Qrf {

inline constexpr size_t MaxKeyLength = 20;

// A key as the report reads it, 32 bytes: its characters as big-endian
// words, which compare as the text does, and its line numbers.
struct SortedKey {
  uint64_t hi, mid;            // characters 0-7 and 8-15
  uint32_t low;                // characters 16-19
  uint32_t length;             // 1 to 20
  const unsigned char* lines;  // the tail of its stream of line numbers (linestore.h)

  bool operator<(const SortedKey& other) const {
    if (hi != other.hi) return hi < other.hi;
    if (mid != other.mid) return mid < other.mid;
    return low < other.low;
  }
  bool SameKey(const SortedKey& other) const {
    return hi == other.hi && mid == other.mid && low == other.low;
  }
  // The key's characters (`length` of them into `out`).
  void Text(char out[MaxKeyLength]) const;
  // The identifier as first written: the key with the letters that were small.
  void Ident(uint32_t smallLetters, char out[MaxKeyLength]) const;
};

// Sorts keys into ascending order, where they stand.
void SortKeys(std::span<SortedKey> keys);

}  // namespace Qrf
