/*
 * Looks an identifier up among the reserved words: upper-cases a bounded copy of it, then bisects
 * the sorted table with LessOrEqual.
 */
#include "engine/reserved.h"

#include <algorithm>

#include "screen/strings.h"

namespace Qrf {

namespace {

// Byte order as unsigned values; a text that begins another is the smaller.
bool LessOrEqual(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y;
  }
  return a.size() <= b.size();
}

}  // namespace

bool IsReserved(std::string_view ident) {
  char key[127];
  const size_t length = std::min(ident.size(), sizeof key);
  std::copy_n(ident.data(), length, key);
  QWcrt::StrUpper(key, length);
  const std::string_view k(key, length);
  size_t low = 1, high = ReservedWordCount;
  do {
    const size_t middle = (low + high) / 2;
    if (LessOrEqual(k, ReservedWords[middle - 1]))
      high = middle;
    else
      low = middle + 1;
  } while (low != high);
  // A key beyond every entry, such as ZZZ, leaves `low` at 52, the last entry (XOR), so only this
  // comparison refuses it.
  return k == ReservedWords[low - 1];
}

}  // namespace Qrf
