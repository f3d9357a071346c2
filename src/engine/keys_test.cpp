// The key sort against a plain sort, on buckets of the sizes where its ways
// change: merged through the scratch, in halves, and by comparisons.
#include "engine/keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

Qrf::SortedKey KeyOf(const std::string& text) {
  unsigned char bytes[24] = {};
  std::memcpy(bytes, text.data(), text.size());
  Qrf::SortedKey key{};
  uint64_t hi, mid;
  uint32_t low;
  std::memcpy(&hi, bytes, 8);
  std::memcpy(&mid, bytes + 8, 8);
  std::memcpy(&low, bytes + 16, 4);
  key.hi = __builtin_bswap64(hi);
  key.mid = __builtin_bswap64(mid);
  key.low = __builtin_bswap32(low);
  key.length = static_cast<uint32_t>(text.size());
  return key;
}

std::string TextOf(const Qrf::SortedKey& key) {
  char text[Qrf::MaxKeyLength];
  key.Text(text);
  return {text, key.length};
}

// `count` distinct keys that all begin with `front`, of every length up to
// 20, many of them prefixes of others or differing only in their last
// characters, with bytes above 7Fh among them; shuffled.
std::vector<std::string> Keys(const std::string& front, size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  const std::string chars = "AB_9\x80\xFF";
  std::set<std::string> keys;
  while (keys.size() < count) {
    std::string key = front;
    const size_t length = front.size() + random() % (Qrf::MaxKeyLength + 1 - front.size());
    while (key.size() < length) key += chars[random() % chars.size()];
    keys.insert(key);
  }
  std::vector<std::string> shuffled(keys.begin(), keys.end());
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  return shuffled;
}

TEST(SortKeys, GiveTheOrderOfUnsignedBytesWithPrefixesFirst) {
  // Bucket sizes about the powers of two of the merges, the scratch's
  // 8192 keys and twice that (above it the bucket is sorted by comparisons).
  for (const size_t bucket :
       {1, 2, 3, 5, 255, 256, 257, 1000, 8191, 8192, 8193, 12345, 16384, 16385, 20000}) {
    std::vector<std::string> texts = Keys("QR", bucket, static_cast<uint32_t>(bucket));
    // Keys of other buckets around it, some single, a few together.
    for (const std::string front : {"A", "Q", "QQ", "QS", "\xFF\xFF", "_"}) {
      const auto others = Keys(front, front.size() == 1 ? 300 : 3, 99);
      texts.insert(texts.end(), others.begin(), others.end());
    }
    std::vector<Qrf::SortedKey> keys(texts.size());
    std::transform(texts.begin(), texts.end(), keys.begin(), KeyOf);
    Qrf::SortKeys(keys);
    std::vector<std::string> sorted(keys.size());
    std::transform(keys.begin(), keys.end(), sorted.begin(), TextOf);
    std::vector<std::string> expected(texts.begin(), texts.end());
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
      return std::lexicographical_compare(
          a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
          });
    });
    ASSERT_EQ(sorted, expected) << "a bucket of " << bucket;
  }
}

// A few keys go by comparisons alone, with no buckets.
TEST(SortKeys, FewKeysAndNone) {
  std::vector<Qrf::SortedKey> none;
  Qrf::SortKeys(none);
  std::vector<Qrf::SortedKey> keys{KeyOf("B"), KeyOf("AB"), KeyOf("A")};
  Qrf::SortKeys(keys);
  EXPECT_EQ(TextOf(keys[0]), "A");
  EXPECT_EQ(TextOf(keys[1]), "AB");
  EXPECT_EQ(TextOf(keys[2]), "B");
}

}  // namespace
