// The reserved words of the source language: the 52 words (and directives)
// that the cross-reference leaves out.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace Qrf {

inline constexpr size_t ReservedWordCount = 52;
inline constexpr size_t ReservedWordCapacity = 14;

// In strictly ascending byte order: the binary search relies on it.
extern const std::array<std::string_view, ReservedWordCount> ReservedWords;

// True when `ident` is a reserved word in any mix of capital and small
// letters. The key is the identifier's first 127 characters, upper-cased;
// the search finds the first entry not less than the key and tests it.
bool IsReserved(std::string_view ident);

// The same for an identifier of at most 14 characters given as its key: its
// characters upper-cased and zero-padded, the first eight in `k0` and the
// next in `k1` as read from memory.
bool IsReservedKey(uint64_t k0, uint64_t k1);

}  // namespace Qrf
