// The cross-reference report: the section appended to the listing once the
// source is listed. One entry per identifier in ascending key order, its
// name right-aligned in a column as wide as the longest, then the numbers of
// the lines it stands on, as many to a line as fit in 80 characters.
#pragma once

#include <cstdint>

#include "engine/index.h"

namespace Qrf {

// The digits of TotalLines plus one; set at the start of the report.
inline uint32_t RefColWidth = 0;
// (79 - MaxIdentLen) div RefColWidth; set before each entry.
inline uint32_t RefsPerLine = 0;

// Writes the whole section into the listing: header, entries, trailer.
void WriteReport();

// The entries of the subtree at `root`, in ascending key order; an in-order
// walk with an explicit stack.
void WriteTree(const IdentNode* root);

// One entry: the identifier, then its line numbers with continuation lines.
void WriteEntry(const IdentNode& node);

}  // namespace Qrf
