/*
 * Checks the word table's order and lengths, then both lookups: IsReserved against the entries and
 * near misses, and IsReservedKey against IsReserved's answers.
 */
#include "engine/reserved.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(ReservedWords, StandInStrictlyAscendingByteOrder) {
  for (size_t i = 1; i < Qrf::ReservedWords.size(); ++i)
    EXPECT_LT(Qrf::ReservedWords[i - 1], Qrf::ReservedWords[i]) << i;
  for (std::string_view word : Qrf::ReservedWords)
    EXPECT_LE(word.size(), Qrf::ReservedWordCapacity);
}

TEST(IsReserved, FindsEveryEntryInAnyCase) {
  for (std::string_view word : Qrf::ReservedWords) {
    std::string lower(word), mixed(word);
    // The entries hold only the capitals A to Z, so adding 32 gives the small letter: B (66)
    // becomes b (98).
    for (char& c : lower) c = static_cast<char>(c + 32);
    mixed[0] = static_cast<char>(mixed[0] + 32);
    EXPECT_TRUE(Qrf::IsReserved(word)) << word;
    EXPECT_TRUE(Qrf::IsReserved(lower)) << lower;
    EXPECT_TRUE(Qrf::IsReserved(mixed)) << mixed;
  }
}

TEST(IsReserved, RefusesNearMisses) {
  for (const char* ident :
       {"Begin_", "BEGIN1", "BEGINx", "BEGI", "ZZZ", "A", "AB", "DOWNTOX", "IMPLEMENTATIONX",
        "IMPLEMENTATIO", "XO", "XORX", "_", "ABSOLUT", "Integer", "Writeln", "NILL", "E"}) {
    EXPECT_FALSE(Qrf::IsReserved(ident)) << ident;
  }
  // Longer than any entry, also beyond the 127 characters the key holds.
  EXPECT_FALSE(Qrf::IsReserved(std::string(200, 'A')));
  // These 135 characters, cut to 127, still begin with BEGIN; the x's kept behind it must prevent
  // a match.
  EXPECT_FALSE(Qrf::IsReserved("BEGIN" + std::string(130, 'x')));
}

// The index asks about new keys by their upper-cased, zero-padded words;
// the answer is the same as for the identifier.
TEST(IsReservedKey, AgreesWithIsReserved) {
  std::vector<std::string> idents(Qrf::ReservedWords.begin(), Qrf::ReservedWords.end());
  // Already in capitals, as IsReservedKey does not fold case; IMPLEMENTATIOM differs from an entry
  // in its 14th character alone, so only in `k1`.
  for (const char* ident : {"BEGI", "BEGIN1", "A", "ZZZ", "DOWNTOX", "IMPLEMENTATIO", "XO", "XORX",
                            "_", "ABSOLUT", "INTEGER", "NILL", "E", "IMPLEMENTATIOM"})
    idents.push_back(ident);
  for (const std::string& ident : idents) {
    // The zeros behind the copied characters belong to the key: the set's words are padded alike,
    // and both halves must match.
    unsigned char bytes[16] = {};
    std::memcpy(bytes, ident.data(), std::min<size_t>(ident.size(), 14));
    uint64_t k0, k1;
    std::memcpy(&k0, bytes, 8);
    std::memcpy(&k1, bytes + 8, 8);
    EXPECT_EQ(Qrf::IsReservedKey(k0, k1), Qrf::IsReserved(ident)) << ident;
  }
}

}  // namespace
