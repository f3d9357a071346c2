#include "engine/keys.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace Qrf {
namespace {

// Whether key `a` comes before key `b`, without a branch: the borrow of
// subtracting their characters as one number of 160 bits. Within a bucket
// the outcome of each comparison is a toss of a coin, a branch on it the
// processor mispredicts half the time.
inline bool Before(const SortedKey& a, const SortedKey& b) {
#if defined(__x86_64__)
  // The compiler's own borrow chains keep each difference in memory.
  uint64_t low = a.low, mid = a.mid, hi = a.hi;
  bool borrow;
  __asm__("cmpq %[bLow], %[low]\n\tsbbq %[bMid], %[mid]\n\tsbbq %[bHi], %[hi]"
          : "=@ccb"(borrow), [low] "+r"(low), [mid] "+r"(mid), [hi] "+r"(hi)
          : [bLow] "r"(uint64_t{b.low}), [bMid] "m"(b.mid), [bHi] "m"(b.hi)
          : "cc");
  return borrow;
#else
  return (a.hi < b.hi) |
         ((a.hi == b.hi) & ((a.mid < b.mid) | ((a.mid == b.mid) & (a.low < b.low))));
#endif
}

// The compiler would make a branch of a select on a comparison's outcome:
// the outcome is hidden from it and the key taken by a mask.
inline const SortedKey* Select(uintptr_t second, const SortedKey* a, const SortedKey* b) {
  __asm__("" : "+r"(second));
  const uintptr_t ap = reinterpret_cast<uintptr_t>(a), bp = reinterpret_cast<uintptr_t>(b);
  return reinterpret_cast<const SortedKey*>(ap ^ ((ap ^ bp) & (0 - second)));
}

// Moves `taken` past its key when `which` is 1, `other` when it is 0.
inline void Advance(uintptr_t which, const SortedKey*& taken, const SortedKey*& other) {
  const uintptr_t step = which * sizeof(SortedKey);
  taken = reinterpret_cast<const SortedKey*>(reinterpret_cast<const char*>(taken) + step);
  other = reinterpret_cast<const SortedKey*>(reinterpret_cast<const char*>(other) +
                                             (sizeof(SortedKey) - step));
}
inline void Retreat(uintptr_t which, const SortedKey*& taken, const SortedKey*& other) {
  const uintptr_t step = which * sizeof(SortedKey);
  taken = reinterpret_cast<const SortedKey*>(reinterpret_cast<const char*>(taken) - step);
  other = reinterpret_cast<const SortedKey*>(reinterpret_cast<const char*>(other) -
                                             (sizeof(SortedKey) - step));
}

inline void Put(SortedKey* to, const SortedKey* from) {
  std::memcpy(static_cast<void*>(to), from, sizeof(SortedKey));
}

// Merges the sorted runs [l, lEnd) and [r, rEnd) into the places from
// `out`, which may be where the right run ends: out + (lEnd - l) == r, so
// no key of the right run is overwritten before it is read. Each step takes
// the smaller of the two fronts by a select, not a branch.
void Merge(const SortedKey* l, const SortedKey* lEnd, const SortedKey* r, const SortedKey* rEnd,
           SortedKey* out) {
  while (l < lEnd && r < rEnd) {
    const uintptr_t right = Before(*r, *l);
    Put(out++, Select(right, l, r));
    Advance(right, r, l);
  }
  std::memcpy(static_cast<void*>(out), l, static_cast<size_t>(lEnd - l) * sizeof(SortedKey));
  std::memcpy(static_cast<void*>(out + (lEnd - l)), r,
              static_cast<size_t>(rEnd - r) * sizeof(SortedKey));
}

// Merges two sorted runs of `n` keys each, from `l` and `r`, into the 2n
// places from `out` (elsewhere): the smaller fronts from the start and the
// greater backs from the end at once, two chains of loads the processor
// runs side by side. After k steps from each end neither end has taken more
// than k < n keys of a run, so no bound is checked.
void MergeEqual(const SortedKey* l, const SortedKey* r, size_t n, SortedKey* out) {
  const SortedKey* lBack = l + n - 1;
  const SortedKey* rBack = r + n - 1;
  SortedKey* outBack = out + 2 * n - 1;
  for (size_t k = 0; k < n; ++k) {
    const uintptr_t right = Before(*r, *l);
    Put(out++, Select(right, l, r));
    Advance(right, r, l);
    const uintptr_t left = Before(*rBack, *lBack);
    Put(outBack--, Select(left, rBack, lBack));
    Retreat(left, lBack, rBack);
  }
}

// The most keys of a bucket sorted through the scratch (256 KB); a bucket
// of up to twice as many is sorted in halves, then the halves merged with
// the left one in the scratch; a larger one by comparisons where it stands.
constexpr size_t ScratchKeys = 8192;

// Sorts the n keys of a bucket through `scratch` (n places), bottom up:
// runs of 2, 4, 8 ... keys merged in pairs from one array into the other.
void MergeSort(SortedKey* keys, size_t n, SortedKey* scratch) {
  // Runs of two: each pair put in order, into the array where an even count
  // of merges follows, so that the last merge ends in the bucket's places.
  size_t merges = 0;
  for (size_t width = 2; width < n; width *= 2) ++merges;
  SortedKey* from = merges % 2 == 0 ? keys : scratch;
  SortedKey* to = merges % 2 == 0 ? scratch : keys;
  for (size_t i = 0; i + 1 < n; i += 2) {
    const SortedKey a = keys[i], b = keys[i + 1];
    const uintptr_t swap = Before(b, a);
    Put(from + i, Select(swap, &a, &b));
    Put(from + i + 1, Select(swap, &b, &a));
  }
  if (n % 2 != 0 && from != keys) Put(from + n - 1, keys + n - 1);
  for (size_t width = 2; width < n; width *= 2) {
    size_t start = 0;
    for (; start + 2 * width <= n; start += 2 * width)
      MergeEqual(from + start, from + start + width, width, to + start);
    if (start + width < n) {
      Merge(from + start, from + start + width, from + start + width, from + n, to + start);
    } else if (start < n) {
      std::memcpy(static_cast<void*>(to + start), from + start, (n - start) * sizeof(SortedKey));
    }
    std::swap(from, to);
  }
}

void SortBucket(SortedKey* keys, size_t n, SortedKey* scratch) {
  if (n <= ScratchKeys) {
    MergeSort(keys, n, scratch);
  } else if (n <= 2 * ScratchKeys) {
    const size_t half = n / 2;
    MergeSort(keys, half, scratch);
    MergeSort(keys + half, n - half, scratch);
    std::memcpy(static_cast<void*>(scratch), keys, half * sizeof(SortedKey));
    Merge(scratch, scratch + half, keys + half, keys + n, keys);
  } else {
    std::sort(keys, keys + n);
  }
}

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
  size_t largest = 0;
  for (size_t b = 0; b < 65536; ++b) {
    end[b] = next[b + 1];
    largest = std::max<size_t>(largest, end[b] - next[b]);
  }
  // A key swapped into its bucket brings back the key that stood there, far
  // away and seldom in the cache; fetched one after another the keys wait
  // on each other. So the next Window places of a bucket each send their
  // key home at once, and the bucket's front moves over the keys then in
  // place. A key out of place belongs to a later bucket (the earlier ones
  // are full), whose free places lie beyond this bucket's. (32 places
  // gained over 16, 64 no more.)
  constexpr size_t Window = 32;
  for (size_t b = 0; b < 65536; ++b) {
    while (next[b] < end[b]) {
      const size_t stop = std::min<size_t>(next[b] + Window, end[b]);
      for (size_t p = next[b]; p < stop; ++p) {
        // Without a branch: a key already home is swapped with itself.
        const size_t home = keys[p].hi >> 48;
        const uint32_t away = home != b;
        const size_t to = away ? next[home] : p;
        next[home] += away;
        std::swap(keys[p], keys[to]);
      }
      while (next[b] < stop && (keys[next[b]].hi >> 48) == b) ++next[b];
    }
  }
  const auto scratch = std::make_unique_for_overwrite<SortedKey[]>(std::min(largest, ScratchKeys));
  size_t start = 0;
  for (size_t b = 0; b < 65536; ++b) {
    if (end[b] - start > 1) SortBucket(keys + start, end[b] - start, scratch.get());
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
