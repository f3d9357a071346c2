/*
 * Builds sorted lists of index-style keys from identifiers and tests the index's keys against
 * them. Text or word tables pass through KeyOfIdentifier, then Insert, which keeps the order that
 * the binary search in Holds depends on. ShownKeys asks the filter about each key in turn, so its
 * result keeps the order of its input.
 */
#include "engine/keyfilter.h"

#include <algorithm>
#include <cstring>

#include "engine/scanner.h"

namespace Qrf {
namespace {

bool IsSeparator(unsigned char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n';
}

void Insert(std::vector<SortedKey>& keys, const SortedKey& key) {
  const auto at = std::lower_bound(keys.begin(), keys.end(), key);
  if (at == keys.end() || !at->SameKey(key)) keys.insert(at, key);
}

bool Holds(const std::vector<SortedKey>& keys, const SortedKey& key) {
  const auto at = std::lower_bound(keys.begin(), keys.end(), key);
  return at != keys.end() && at->SameKey(key);
}

}  // namespace

// A key on both lists is hidden: with `only` A, B, C and `excluded` B, key B passes the first test
// and fails the second.
bool KeyFilter::Shows(const SortedKey& key) const {
  if (onlyGiven && !Holds(only, key)) return false;
  return !Holds(excluded, key);
}

KeyFilter& ReportFilter() {
  static KeyFilter filter;
  return filter;
}

void ResetReportFilter() {
  // Assigned in place, so references already obtained from ReportFilter stay valid.
  ReportFilter() = KeyFilter{};
}

SortedKey KeyOfIdentifier(std::string_view ident) {
  // The zero fill pads short identifiers, so a prefix sorts first: "a" gives `hi`
  // 0x4100000000000000, "ab" 0x4142000000000000.
  unsigned char bytes[MaxKeyLength] = {};
  const size_t length = std::min(ident.size(), MaxKeyLength);
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(ident[i]);
    bytes[i] = c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
  }
  // Big-endian words, as the index's sorted keys hold them.
  uint64_t a, b;
  uint32_t c;
  std::memcpy(&a, bytes, 8);
  std::memcpy(&b, bytes + 8, 8);
  std::memcpy(&c, bytes + 16, 4);
  SortedKey key{};
  key.hi = __builtin_bswap64(a);
  key.mid = __builtin_bswap64(b);
  key.low = __builtin_bswap32(c);
  key.length = static_cast<uint32_t>(length);
  key.lines = nullptr;
  return key;
}

bool AddIdentifierList(std::string_view text, std::vector<SortedKey>& keys, std::string& error) {
  // Without a character 26, find gives npos and the minimum is the text's size.
  const size_t end = std::min(text.find('\x1a'), text.size());
  unsigned line = 1;
  for (size_t i = 0; i < end;) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r' || c == '\n') {
      // CR LF, CR or LF alone end a line.
      if (c == '\r' && i + 1 < end && text[i + 1] == '\n') ++i;
      ++line;
      ++i;
    } else if (IsSeparator(c)) {
      ++i;
    } else if (c == '{' || (c == '(' && i + 1 < end && text[i + 1] == '*')) {
      // A comment runs to its close, or to the end of the text.
      const std::string_view close = c == '{' ? "}" : "*)";
      // The search starts past the opening, so the star of "(*)" does not also serve as the start
      // of the close.
      size_t j = text.find(close, i + (c == '{' ? 1 : 2));
      j = j == std::string_view::npos || j >= end ? end : j + close.size();
      for (size_t k = i; k < j; ++k) {
        // A CR followed by LF is not counted here; its LF is, so the pair makes one line.
        if (text[k] == '\n' || (text[k] == '\r' && (k + 1 >= j || text[k + 1] != '\n'))) ++line;
      }
      i = j;
    } else {
      size_t j = i;
      // A "(" without a star stays in the word, so "f(x)" is rejected as a whole.
      while (j < end && !IsSeparator(static_cast<unsigned char>(text[j])) && text[j] != '{' &&
             !(text[j] == '(' && j + 1 < end && text[j + 1] == '*'))
        ++j;
      const std::string_view word = text.substr(i, j - i);
      bool identifier = IsIdentStart(c);
      for (unsigned char w : word) identifier = identifier && IsIdentChar(w);
      if (!identifier) {
        error =
            "line " + std::to_string(line) + ": \"" + std::string(word) + "\" is not an identifier";
        // Keys inserted before the bad word stay in `keys`.
        return false;
      }
      Insert(keys, KeyOfIdentifier(word));
      i = j;
    }
  }
  return true;
}

void AddIdentifiers(std::span<const std::string_view> idents, std::vector<SortedKey>& keys) {
  for (std::string_view ident : idents) Insert(keys, KeyOfIdentifier(ident));
}

std::vector<SortedKey> ShownKeys(std::span<const SortedKey> keys, const KeyFilter& filter) {
  std::vector<SortedKey> shown;
  for (const SortedKey& key : keys)
    if (filter.Shows(key)) shown.push_back(key);
  return shown;
}

uint16_t LongestKey(std::span<const SortedKey> keys) {
  uint32_t longest = 0;
  for (const SortedKey& key : keys) longest = std::max(longest, key.length);
  return static_cast<uint16_t>(longest);
}

}  // namespace Qrf
