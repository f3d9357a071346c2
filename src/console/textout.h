// A place bytes are written to through a buffer: the listing file's own
// writing side, or a share of the listing that a worker thread writes. The
// writer puts bytes at `pos` and calls `flush` when the room runs out; the
// flush hands the bytes from `start` to `pos` on and sets `pos` back.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace Console {

// Bytes that may be written behind `limit` by stores wider than what they
// keep; the next write overwrites them.
inline constexpr size_t TextOutSlack = 64;

struct TextOut {
  unsigned char* start = nullptr;  // the buffer
  unsigned char* pos = nullptr;    // where the next byte goes
  unsigned char* limit =
      nullptr;  // the end of the room, TextOutSlack bytes before the buffer's end
  // Hands the bytes from start to pos on and sets pos back to start.
  void (*flush)(TextOut&) = nullptr;
  void* target = nullptr;  // the flush's own
};

// Room for `count` bytes (at most the buffer's room) at the returned place.
inline unsigned char* Room(TextOut& out, size_t count) {
  if (static_cast<size_t>(out.limit - out.pos) < count) out.flush(out);
  return out.pos;
}

// Any number of bytes.
inline void WriteBytes(TextOut& out, const unsigned char* bytes, size_t count) {
  while (count > 0) {
    if (out.pos == out.limit) out.flush(out);
    const size_t part = std::min(count, static_cast<size_t>(out.limit - out.pos));
    std::memcpy(out.pos, bytes, part);
    out.pos += part;
    bytes += part;
    count -= part;
  }
}

inline void WriteLineEnd(TextOut& out) {
  unsigned char* p = Room(out, 2);
  p[0] = 13;
  p[1] = 10;
  out.pos = p + 2;
}

}  // namespace Console
