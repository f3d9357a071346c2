// Where the scanner and the report put the listing's bytes: a buffer that
// is handed on when full, to the listing file (the run in one thread) or
// into the listing's place at a known offset (a worker thread).
#pragma once

#include <cstddef>

#include "console/textout.h"

namespace Qrf {

// The listing's bytes go through a Console::TextOut: the listing file's own
// writing side (Console::TextOutput) or a worker's share of the listing.
using ListingOut = Console::TextOut;
using Console::Room;
using Console::WriteBytes;
using Console::WriteLineEnd;
inline constexpr size_t OutSlack = Console::TextOutSlack;

}  // namespace Qrf
