// QWsystem: the flag test of the library. The module has nothing else: its
// start-up does nothing visible.
#pragma once

#include <cstdint>

namespace QWsystem {

// The module's start-up, first of the library: there is nothing for it to
// do on this host.
inline void StartUp() {}

// True when at least one bit of `mask` is set in `flags`; a mask of 0 is
// never set.
constexpr bool FlagSet(uint32_t flags, uint32_t mask) {
  return (flags & mask) != 0;
}

}  // namespace QWsystem
