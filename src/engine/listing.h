// Where the scanner and the report put the listing's bytes: a buffer that
// is handed on when full, to the listing file (the run in one thread) or
// into the listing's place at a known offset (a worker thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/textfile.h"

namespace Qrf {

// Bytes that may be written behind `limit` by stores wider than what they
// keep; the next write overwrites them.
inline constexpr size_t OutSlack = 64;

struct ListingOut {
  unsigned char* start = nullptr;  // the buffer
  unsigned char* pos = nullptr;    // where the next byte goes
  unsigned char* limit = nullptr;  // the end of the room, OutSlack bytes before the buffer's end
  // Hands the bytes from start to pos on and sets pos back to start.
  void (*flush)(ListingOut&) = nullptr;
  void* target = nullptr;  // the flush's own
};

// Room for `count` bytes (at most the buffer's room) at the returned place.
inline unsigned char* Room(ListingOut& out, size_t count) {
  if (static_cast<size_t>(out.limit - out.pos) < count) out.flush(out);
  return out.pos;
}

// Any number of bytes.
inline void WriteBytes(ListingOut& out, const unsigned char* bytes, size_t count) {
  while (count > 0) {
    if (out.pos == out.limit) out.flush(out);
    const size_t part = std::min(count, static_cast<size_t>(out.limit - out.pos));
    std::memcpy(out.pos, bytes, part);
    out.pos += part;
    bytes += part;
    count -= part;
  }
}

inline void WriteLineEnd(ListingOut& out) {
  unsigned char* p = Room(out, 2);
  p[0] = 13;
  p[1] = 10;
  out.pos = p + 2;
}

// The listing file's write buffer as a ListingOut; ListingDone gives the file
// its state back before the file is used directly again.
ListingOut ListingOf(Console::TextFile& file);
void ListingDone(ListingOut& out);

}  // namespace Qrf
