// The table of the System unit's standard identifiers.
#include "engine/standard.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "engine/reserved.h"

namespace {

// Maps only a to z, by subtracting 32 ('a', 97, becomes 'A', 65), so spellings that differ in case
// alone give one key.
std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return upper;
}

// Gathers the upper-cased names in a set, whose insert reports false for a key already there;
// "Eof" and "EOF" would thus count as a duplicate.
TEST(StandardIdentifiers, AreIdentifiersEachOnceAndNoReservedWordButString) {
  std::set<std::string> keys;
  for (std::string_view ident : Qrf::StandardIdentifiers) {
    EXPECT_TRUE(keys.insert(Upper(ident)).second) << ident << " twice";
    // The index cuts its keys to 20 characters, so a longer name here could never equal a key.
    EXPECT_LE(ident.size(), 20u) << ident;
    EXPECT_FALSE(ident.empty());
    EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(ident[0])) || ident[0] == '_') << ident;
    // The cast keeps bytes of 128 and above from reaching isalnum as negative values, for which it
    // is undefined.
    for (char c : ident) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << ident;
    // Comparing two truth values fails both ways: for another reserved word in the table, and for
    // "String" no longer being reserved.
    EXPECT_EQ(Qrf::IsReserved(ident), ident == "String") << ident;
  }
}

// Looks samples up by upper-cased key, so the case they are written in here does not matter.
TEST(StandardIdentifiers, HoldTheSystemUnitsTypesConstantsVariablesAndRoutines) {
  std::set<std::string> keys;
  for (std::string_view ident : Qrf::StandardIdentifiers) keys.insert(Upper(ident));
  for (const char* ident :
       {"Integer", "Real", "Boolean", "Char", "String", "Byte", "Word", "LongInt", "ShortInt",
        "Text", "True", "False", "MaxInt", "Input", "Output", "Write", "WriteLn", "Read", "ReadLn",
        "Ord", "Chr", "Succ", "Pred", "Inc", "Dec", "Length", "Copy", "Pos", "Concat", "Delete",
        "Insert", "Str", "Val", "New", "Dispose", "GetMem", "FreeMem", "Assign", "Reset", "Rewrite",
        "Append", "Close", "Eof", "Eoln", "Halt", "Exit",
        // 5.5's object extensions and the overlay manager's variables.
        "TypeOf", "Fail", "OvrHeapSize", "Test8087", "Mem", "Port"})
    EXPECT_EQ(keys.count(Upper(ident)), 1u) << ident;
  // What later versions added is not there.
  for (const char* ident : {"HeapEnd", "FreeList", "Break", "Continue", "High", "Low", "Assigned",
                            "Include", "Exclude", "PChar", "SelectorInc", "Seg0040"})
    EXPECT_EQ(keys.count(Upper(ident)), 0u) << ident;
}

}  // namespace
