// The report's filter: which identifiers of the index the cross-reference
// shows. By default all; a list of identifiers left out (--exclude, and the
// System unit's standard identifiers with --no-standard) and a list of the
// only ones shown (--only) narrow it. Identifiers are compared by the
// index's key: the first 20 characters, upper-cased. The listing's numbered
// lines never change; the index is built as always, and the report leaves
// out the keys the filter does not show when it walks them, its column of
// names as wide as the longest shown.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/index.h"

namespace Qrf {

struct KeyFilter {
  std::vector<SortedKey> excluded;  // sorted, each key once
  std::vector<SortedKey> only;      // sorted, each key once
  bool onlyGiven = false;           // --only was given (an empty list shows nothing)

  // True when the filter leaves anything out.
  bool Active() const { return onlyGiven || !excluded.empty(); }
  bool Shows(const SortedKey& key) const;
};

// The filter of the run; set from the command line, empty at first.
KeyFilter& ReportFilter();
void ResetReportFilter();

// The key of an identifier as the index makes it (its first 20 characters
// upper-cased), with no line numbers.
SortedKey KeyOfIdentifier(std::string_view ident);

// Adds the identifiers of a list file's text to `keys` (kept sorted, each
// once). Identifiers are separated by blanks, tabulators, commas and line
// ends; comments in braces and in "(*" "*)" are skipped; character 26 ends
// the text. False, with `error` naming the line and the word, for a word
// that is not an identifier.
bool AddIdentifierList(std::string_view text, std::vector<SortedKey>& keys, std::string& error);

// Adds identifiers given as words (a table) to `keys`, kept sorted.
void AddIdentifiers(std::span<const std::string_view> idents, std::vector<SortedKey>& keys);

// The keys of `keys` that the filter shows, in their order.
std::vector<SortedKey> ShownKeys(std::span<const SortedKey> keys, const KeyFilter& filter);

// The greatest length among `keys` (0 when there are none).
uint16_t LongestKey(std::span<const SortedKey> keys);

}  // namespace Qrf
