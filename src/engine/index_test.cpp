// The identifier index: one entry per key, references in source order, and
// a tree that stays balanced and walks in ascending order.
#include "engine/index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/runstate.h"
#include "engine/test_listing.h"

namespace {

using QrfTest::InOrder;

void Enter(const std::string& ident, uint32_t line = 1) {
  Qrf::LineNo = line;
  Qrf::PageNo = (line + 59) / 60;
  Qrf::EndIdent(ident);
}

// Height of the subtree; checks the AVL shape and the balance factors on the way.
int CheckedHeight(const Qrf::IdentNode* node) {
  if (!node) return 0;
  const int lower = CheckedHeight(node->Lower), higher = CheckedHeight(node->Higher);
  EXPECT_EQ(node->Balance, higher - lower) << node->KeyText();
  EXPECT_LE(std::abs(higher - lower), 1) << node->KeyText();
  return 1 + std::max(lower, higher);
}

class Index : public testing::Test {
 protected:
  void SetUp() override { Qrf::ResetRunState(); }
};

TEST_F(Index, OneEntryPerKeyShownAsFirstWritten) {
  Enter("Count", 1);
  Enter("COUNT", 2);
  Enter("count", 2);
  const auto nodes = InOrder();
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0]->KeyText(), "COUNT");
  EXPECT_EQ(nodes[0]->IdentText(), "Count");
  std::vector<uint32_t> lines;
  for (const Qrf::RefEntry* ref = nodes[0]->FirstRef; ref; ref = ref->Next)
    lines.push_back(ref->Line);
  EXPECT_EQ(lines, (std::vector<uint32_t>{1, 2, 2}));
  EXPECT_EQ(nodes[0]->LastRef->Line, 2u);
  EXPECT_EQ(nodes[0]->LastRef->Next, nullptr);
}

TEST_F(Index, KeysAreTheFirstTwentyCharacters) {
  Enter("abcdefghijklmnopqrstUVW", 1);
  Enter("ABCDEFGHIJKLMNOPQRSTxyz", 2);
  const auto nodes = InOrder();
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0]->KeyText(), "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(nodes[0]->IdentText(), "abcdefghijklmnopqrst");
  EXPECT_EQ(Qrf::MaxIdentLen, 20);
}

TEST_F(Index, KeysSortAsUnsignedBytesWithPrefixesFirst) {
  for (const char* ident : {"A_B", "XA", "ABC", "X1", "AB", "z", "_", "Z9"}) Enter(ident);
  std::vector<std::string> keys;
  for (const auto* node : InOrder()) keys.emplace_back(node->KeyText());
  EXPECT_EQ(keys, (std::vector<std::string>{"AB", "ABC", "A_B", "X1", "XA", "Z", "Z9", "_"}));
}

TEST_F(Index, ReservedWordsStayOut) {
  for (const char* ident : {"begin", "End", "VAR", "virtual"}) Enter(ident);
  EXPECT_EQ(Qrf::IndexRoot, nullptr);
  EXPECT_EQ(Qrf::MaxIdentLen, 0);
  Enter("Begin_");
  Enter("begin");
  EXPECT_EQ(InOrder().size(), 1u);
  EXPECT_EQ(Qrf::MaxIdentLen, 6);
}

TEST_F(Index, AscendingInsertionKeepsTheTreeBalanced) {
  // Generated tables meet their identifiers in ascending order.
  constexpr int count = 20000;
  for (int i = 0; i < count; ++i) {
    char ident[16];
    std::snprintf(ident, sizeof ident, "T%06d", i);
    Enter(ident, static_cast<uint32_t>(i + 1));
  }
  EXPECT_EQ(Qrf::IndexSize(), static_cast<size_t>(count));
  // An AVL tree of n nodes is less than 1.45 log2(n) + 2 high.
  EXPECT_LE(CheckedHeight(Qrf::IndexRoot), 22);
  const auto nodes = InOrder();
  ASSERT_EQ(nodes.size(), static_cast<size_t>(count));
  EXPECT_TRUE(std::is_sorted(nodes.begin(), nodes.end(),
                             [](auto* a, auto* b) { return a->KeyText() < b->KeyText(); }));
}

TEST_F(Index, RandomIdentifiersMatchASortedModel) {
  std::mt19937 random(7);
  std::map<std::string, std::vector<uint32_t>> model;
  const std::string letters = "abcXYZ_09";
  for (uint32_t line = 1; line <= 30000; ++line) {
    std::string ident(1, "aQ_"[random() % 3]);
    for (size_t n = random() % 4; n > 0; --n) ident += letters[random() % letters.size()];
    Enter(ident, line);
    std::string key = ident;
    for (char& c : key) c = static_cast<char>(std::toupper(c));
    model[key].push_back(line);
  }
  const auto nodes = InOrder();
  ASSERT_EQ(nodes.size(), model.size());
  CheckedHeight(Qrf::IndexRoot);
  auto expected = model.begin();
  for (const auto* node : nodes) {
    EXPECT_EQ(node->KeyText(), expected->first);
    std::vector<uint32_t> lines;
    for (const Qrf::RefEntry* ref = node->FirstRef; ref; ref = ref->Next)
      lines.push_back(ref->Line);
    EXPECT_EQ(lines, expected->second) << expected->first;
    ++expected;
  }
}

}  // namespace
