// The identifier index: one entry per key, shown as first written, its line
// numbers in source order, the entries in ascending key order whatever the
// order in which the keys first occur.
#include "engine/index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/job.h"
#include "engine/linestore.h"
#include "engine/runstate.h"

namespace {

using Qrf::IndexEntries;

// Enters `ident` on `line`; the longest key as the report phase takes it
// from the run's index.
void Enter(const std::string& ident, uint32_t line = 1) {
  Qrf::EndIdent(ident, line);
  Qrf::MaxIdentLen = Qrf::Index().MaxKeyLen();
}

class Index : public testing::Test {
 protected:
  void SetUp() override { Qrf::ResetRunState(); }
};

TEST_F(Index, OneEntryPerKeyShownAsFirstWritten) {
  Enter("Count", 1);
  Enter("COUNT", 2);
  Enter("count", 2);
  const auto entries = IndexEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Key, "COUNT");
  EXPECT_EQ(entries[0].Ident, "Count");
  EXPECT_EQ(entries[0].Lines, (std::vector<uint32_t>{1, 2, 2}));
}

TEST_F(Index, KeysAreTheFirstTwentyCharacters) {
  Enter("abcdefghijklmnopqrstUVW", 1);
  Enter("ABCDEFGHIJKLMNOPQRSTxyz", 2);
  Enter("aBcDeFgHiJkLmNoPqRsT", 3);
  const auto entries = IndexEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Key, "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(entries[0].Ident, "abcdefghijklmnopqrst");
  EXPECT_EQ(entries[0].Lines, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(Qrf::MaxIdentLen, 20);
}

TEST_F(Index, KeysSortAsUnsignedBytesWithPrefixesFirst) {
  for (const char* ident : {"A_B", "XA", "ABC", "X1", "AB", "z", "_", "Z9", "ABCDEFGHIJKLMNOPQ",
                            "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJ_"}) {
    Enter(ident);
  }
  std::vector<std::string> keys;
  for (const auto& entry : IndexEntries()) keys.push_back(entry.Key);
  EXPECT_EQ(keys, (std::vector<std::string>{"AB", "ABC", "ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOPQRS",
                                            "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJ_", "A_B", "X1",
                                            "XA", "Z", "Z9", "_"}));
}

TEST_F(Index, ReservedWordsStayOut) {
  for (const char* ident : {"begin", "End", "VAR", "virtual"}) Enter(ident);
  EXPECT_EQ(Qrf::IndexSize(), 0u);
  EXPECT_EQ(Qrf::MaxIdentLen, 0);
  Enter("Begin_");
  Enter("begin");
  EXPECT_EQ(IndexEntries().size(), 1u);
  EXPECT_EQ(Qrf::MaxIdentLen, 6);
}

// The longest key and the reserved words, for identifiers at each edge of
// the key's words (8, 16 and 20 characters), and the longest reserved word
// with one or two characters more.
TEST_F(Index, KeyLengthsAtTheEdgesOfTheKeysWords) {
  const struct {
    const char* ident;
    size_t keyLength;  // 0: a reserved word
  } cases[] = {
      {"a", 1},
      {"abcdefg", 7},
      {"abcdefgh", 8},
      {"abcdefghi", 9},
      {"implementation", 0},
      {"IMPLEMENTATIONs", 15},
      {"implementation_2", 16},
      {"abcdefghijklmnopq", 17},
      {"abcdefghijklmnopqrs", 19},
      {"abcdefghijklmnopqrst", 20},
      {"abcdefghijklmnopqrstu", 20},
  };
  for (const auto& c : cases) {
    Qrf::ResetRunState();
    Enter(c.ident);
    const auto entries = IndexEntries();
    EXPECT_EQ(entries.size(), c.keyLength ? 1u : 0u) << c.ident;
    EXPECT_EQ(Qrf::MaxIdentLen, c.keyLength) << c.ident;
    if (entries.size() == 1) {
      EXPECT_EQ(entries[0].Ident, std::string(c.ident).substr(0, c.keyLength));
    }
  }
}

// Line numbers of every size, repeated and far apart, and a key met often
// enough to fill its blocks many times over.
TEST_F(Index, LineNumbersComeBackAsEntered) {
  std::vector<uint32_t> lines;
  for (uint32_t line : {1u, 1u, 127u, 128u, 129u, 16383u, 16384u, 2097151u, 2097152u, 268435455u,
                        268435456u, 4294967294u, 4294967295u, 4294967295u}) {
    Enter("far", line);
    lines.push_back(line);
  }
  for (uint32_t line = 1; line <= 100000; ++line) {
    Enter("often", line);
    if (line % 7 == 0) Enter("Often", line);
  }
  const auto entries = IndexEntries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Lines, lines);
  const auto& often = entries[1].Lines;
  ASSERT_EQ(often.size(), 100000u + 100000u / 7);
  EXPECT_TRUE(std::is_sorted(often.begin(), often.end()));
  EXPECT_EQ(often.back(), 100000u);
  EXPECT_EQ(entries[1].Ident, "often");
}

// Generated tables meet their identifiers in ascending order; the index
// lists them the same as in any other order.
TEST_F(Index, AscendingAndShuffledFirstOccurrencesGiveTheSameEntries) {
  constexpr int count = 20000;
  std::vector<std::string> idents;
  for (int i = 0; i < count; ++i) {
    char ident[16];
    std::snprintf(ident, sizeof ident, "T%06d", i);
    idents.push_back(ident);
  }
  for (int i = 0; i < count; ++i) Enter(idents[i], static_cast<uint32_t>(i + 1));
  const auto ascending = IndexEntries();
  ASSERT_EQ(Qrf::IndexSize(), static_cast<size_t>(count));
  ASSERT_EQ(ascending.size(), static_cast<size_t>(count));
  EXPECT_TRUE(std::is_sorted(ascending.begin(), ascending.end(),
                             [](const auto& a, const auto& b) { return a.Key < b.Key; }));
  std::vector<int> order(count);
  for (int i = 0; i < count; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(3));
  Qrf::ResetRunState();
  for (int i : order) Enter(idents[i], static_cast<uint32_t>(i + 1));
  const auto shuffled = IndexEntries();
  ASSERT_EQ(shuffled.size(), ascending.size());
  for (size_t i = 0; i < shuffled.size(); ++i) {
    EXPECT_EQ(shuffled[i].Key, ascending[i].Key);
    EXPECT_EQ(shuffled[i].Lines, ascending[i].Lines);
  }
}

TEST_F(Index, RandomIdentifiersMatchASortedModel) {
  std::mt19937 random(7);
  std::map<std::string, std::vector<uint32_t>> model;
  std::map<std::string, std::string> firstForm;
  const std::string letters = "abcXYZ_09";
  for (uint32_t line = 1; line <= 30000; ++line) {
    std::string ident(1, "aQ_"[random() % 3]);
    for (size_t n = random() % 4; n > 0; --n) ident += letters[random() % letters.size()];
    Enter(ident, line);
    std::string key = ident;
    for (char& c : key) c = static_cast<char>(std::toupper(c));
    model[key].push_back(line);
    firstForm.emplace(key, ident);
  }
  const auto entries = IndexEntries();
  ASSERT_EQ(entries.size(), model.size());
  auto expected = model.begin();
  for (const auto& entry : entries) {
    EXPECT_EQ(entry.Key, expected->first);
    EXPECT_EQ(entry.Ident, firstForm[expected->first]);
    EXPECT_EQ(entry.Lines, expected->second) << expected->first;
    ++expected;
  }
}

// Occurrences entered straight after each other wait in the table's queue
// while the table grows and its keys change places; once drained, every
// line number is there, in order, under the form first written. Drained at
// odd moments too, the queue goes on in order from where it stood.
TEST_F(Index, QueuedOccurrencesAcrossGrowthMatchAModel) {
  Qrf::IdentTable table;
  std::mt19937 random(11);
  std::map<std::string, std::vector<uint32_t>> model;
  std::map<std::string, std::string> firstForm;
  const std::string letters = "kLm_7";
  uint32_t line = 1;
  for (int n = 0; n < 200000; ++n) {
    // Few keys take most occurrences, as in real code.
    std::string ident = random() % 4 ? "q" : "Z";
    for (size_t k = random() % (random() % 3 ? 3 : 7); k > 0; --k)
      ident += letters[random() % letters.size()];
    unsigned char text[Qrf::IdentReadSlack] = {};
    std::memcpy(text, ident.data(), ident.size());
    table.EndIdent(text, ident.size(), line);
    std::string key = ident;
    for (char& c : key) c = static_cast<char>(std::toupper(c));
    model[key].push_back(line);
    firstForm.emplace(key, ident);
    line += random() % 3 == 0;
    if (n % 4999 == 0) table.Drain();
  }
  table.Drain();
  const auto keys = table.SortedKeys();
  ASSERT_EQ(keys.size(), model.size());
  Qrf::LineReader reader;
  auto expected = model.begin();
  for (const Qrf::SortedKey& key : keys) {
    char text[Qrf::MaxKeyLength];
    key.Text(text);
    EXPECT_EQ(std::string(text, key.length), expected->first);
    reader.Start(key.lines);
    key.Ident(reader.SmallLetters(), text);
    EXPECT_EQ(std::string(text, key.length), firstForm[expected->first]);
    std::vector<uint32_t> lines;
    for (uint32_t l; reader.Next(l);) lines.push_back(l);
    EXPECT_EQ(lines, expected->second) << expected->first;
    ++expected;
  }
}

// A stream's differences come back in order wherever its blocks end: each
// size of varint, one to five bytes, at every place of the first blocks (so
// that some run on from one block into the next), with a second stream's
// blocks beside them in the same arenas, which no write may reach into.
TEST(LineStore, DifferencesComeBackAcrossBlockEnds) {
  for (uint32_t delta :
       {0u, 127u, 128u, 16383u, 16384u, 2097151u, 2097152u, 268435455u, 268435456u, 4294967295u}) {
    for (int before = 0; before < 100; ++before) {
      Qrf::LineStore store;
      unsigned char* tails[2] = {store.NewStream(0x5), store.NewStream(0xA0000)};
      std::vector<uint32_t> expected[2];
      uint32_t lines[2] = {0, 0};
      const auto append = [&](int stream, uint32_t d) {
        tails[stream] = store.Append(tails[stream], d);
        lines[stream] += d;
        expected[stream].push_back(lines[stream]);
      };
      for (int i = 0; i < before + 4; ++i) {
        append(0, i < before || i == before + 3 ? 1 : delta);
        append(1, i % 2 ? 200 : 3);
      }
      for (int stream = 0; stream < 2; ++stream) {
        ASSERT_NE(tails[stream], nullptr);
        Qrf::LineReader reader;
        reader.Start(tails[stream]);
        EXPECT_EQ(reader.SmallLetters(), stream ? 0xA0000u : 0x5u);
        std::vector<uint32_t> read;
        for (uint32_t line; reader.Next(line);) read.push_back(line);
        EXPECT_EQ(read, expected[stream]) << delta << " after " << before << ", stream " << stream;
        EXPECT_EQ(Qrf::LineReader::Count(tails[stream]), expected[stream].size());
      }
    }
  }
}

}  // namespace
