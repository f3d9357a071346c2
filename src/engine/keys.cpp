#include "engine/keys.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace Qrf {
namespace {

// Sorts keys where they stand: by their first two characters into buckets,
// each key swapped straight into its bucket's next free place, then each
// bucket by the whole key. Identifiers mostly begin with a letter or the
// underscore and one of 37 characters, so the buckets are small.
void SortInPlace(SortedKey* keys, size_t n) {
  if (n < 256) {
    std::sort(keys, keys + n);
    return;
  }
  std::vector<uint32_t> next(65536 + 1, 0), end(65536);
  for (size_t i = 0; i < n; ++i) ++next[(keys[i].hi >> 48) + 1];
  for (size_t b = 1; b <= 65536; ++b) next[b] += next[b - 1];
  for (size_t b = 0; b < 65536; ++b) end[b] = next[b + 1];
  for (size_t b = 0; b < 65536; ++b) {
    while (next[b] < end[b]) {
      SortedKey& key = keys[next[b]];
      const size_t home = key.hi >> 48;
      if (home == b) {
        ++next[b];
      } else {
        std::swap(key, keys[next[home]++]);
      }
    }
  }
  size_t start = 0;
  for (size_t b = 0; b < 65536; ++b) {
    if (end[b] - start > 1) std::sort(keys + start, keys + end[b]);
    start = end[b];
  }
}

}  // namespace

void SortKeys(std::span<SortedKey> keys) {
  SortInPlace(keys.data(), keys.size());
}

void SortedKey::Text(char out[MaxKeyLength]) const {
  const uint64_t a = __builtin_bswap64(hi), b = __builtin_bswap64(mid);
  const uint32_t c = __builtin_bswap32(low);
  std::memcpy(out, &a, 8);
  std::memcpy(out + 8, &b, 8);
  std::memcpy(out + 16, &c, 4);
}

namespace {

// For each eight bits of a key's small letters, the 20h bits of their
// characters, eight bytes at a time.
constexpr std::array<uint64_t, 256> MakeSmallLetterBits() {
  std::array<uint64_t, 256> bits{};
  for (size_t b = 0; b < 256; ++b)
    for (size_t i = 0; i < 8; ++i)
      if (b & (size_t{1} << i)) bits[b] |= uint64_t{0x20} << (8 * i);
  return bits;
}
constexpr std::array<uint64_t, 256> SmallLetterBits = MakeSmallLetterBits();

}  // namespace

void SortedKey::Ident(uint32_t smallLetters, char out[MaxKeyLength]) const {
  const uint64_t a = __builtin_bswap64(hi) | SmallLetterBits[smallLetters & 0xFF];
  const uint64_t b = __builtin_bswap64(mid) | SmallLetterBits[(smallLetters >> 8) & 0xFF];
  const auto c =
      static_cast<uint32_t>(__builtin_bswap32(low) | SmallLetterBits[(smallLetters >> 16) & 0x0F]);
  std::memcpy(out, &a, 8);
  std::memcpy(out + 8, &b, 8);
  std::memcpy(out + 16, &c, 4);
}

}  // namespace Qrf
