// The report's filter: list files read into keys as the index makes them,
// and the keys the report then shows.
#include "engine/keyfilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Qrf::AddIdentifierList;
using Qrf::KeyOfIdentifier;
using Qrf::SortedKey;

std::vector<std::string> Texts(const std::vector<SortedKey>& keys) {
  std::vector<std::string> texts;
  for (const SortedKey& key : keys) {
    char text[Qrf::MaxKeyLength];
    key.Text(text);
    texts.emplace_back(text, key.length);
  }
  return texts;
}

TEST(ListFile, HoldsIdentifiersBetweenBlanksCommasLineEndsAndComments) {
  struct Case {
    std::string text;
    std::vector<std::string> keys;  // sorted, each once
  };
  const Case cases[] = {
      {"", {}},
      {"Count", {"COUNT"}},
      {"b a\tc", {"A", "B", "C"}},
      {"a,b,,c ,", {"A", "B", "C"}},
      {"a\r\nb\rc\nd", {"A", "B", "C", "D"}},
      // Any case; one key for all spellings.
      {"count COUNT Count", {"COUNT"}},
      // Comments of both kinds, across lines, and right against a word.
      {"{ x y }a(* z\r\n w *)b{c}d", {"A", "B", "D"}},
      {"a{ never closed b", {"A"}},
      {"a (* never closed b", {"A"}},
      // The key: the first 20 characters.
      {"Abcdefghijklmnopqrstuvwxyz", {"ABCDEFGHIJKLMNOPQRST"}},
      {"_under score_1", {"SCORE_1", "_UNDER"}},
      // Character 26 ends the text.
      {"a\x1a b", {"A"}},
  };
  for (const Case& c : cases) {
    std::vector<SortedKey> keys;
    std::string error;
    EXPECT_TRUE(AddIdentifierList(c.text, keys, error)) << testing::PrintToString(c.text) << error;
    EXPECT_EQ(Texts(keys), c.keys) << testing::PrintToString(c.text);
  }
}

TEST(ListFile, AWordThatIsNoIdentifierIsNamedWithItsLine) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"1abc", "line 1: \"1abc\" is not an identifier"},
      {"a\r\nb;\r\nc", "line 2: \"b;\" is not an identifier"},
      {"a\nb\r\n{ one\r\ntwo }\rSys.Write", "line 5: \"Sys.Write\" is not an identifier"},
      {"'quoted'", "line 1: \"'quoted'\" is not an identifier"},
      {"caf\x82", "line 1: \"caf\x82\" is not an identifier"},
  };
  for (const Case& c : cases) {
    std::vector<SortedKey> keys;
    std::string error;
    EXPECT_FALSE(AddIdentifierList(c.text, keys, error)) << testing::PrintToString(c.text);
    EXPECT_EQ(error, c.error);
  }
}

TEST(KeyFilter, ShowsWhatTheListsLeave) {
  Qrf::KeyFilter filter;
  EXPECT_FALSE(filter.Active());
  EXPECT_TRUE(filter.Shows(KeyOfIdentifier("x")));
  std::string error;
  ASSERT_TRUE(AddIdentifierList("a b c", filter.only, error));
  filter.onlyGiven = true;
  ASSERT_TRUE(AddIdentifierList("B", filter.excluded, error));
  EXPECT_TRUE(filter.Active());
  EXPECT_TRUE(filter.Shows(KeyOfIdentifier("a")));
  EXPECT_FALSE(filter.Shows(KeyOfIdentifier("b")));
  EXPECT_TRUE(filter.Shows(KeyOfIdentifier("C")));
  EXPECT_FALSE(filter.Shows(KeyOfIdentifier("d")));
  EXPECT_FALSE(filter.Shows(KeyOfIdentifier("ab")));
  // An empty --only list shows nothing.
  Qrf::KeyFilter none;
  none.onlyGiven = true;
  EXPECT_TRUE(none.Active());
  EXPECT_FALSE(none.Shows(KeyOfIdentifier("a")));
}

}  // namespace
