/*
 * Lets writers fill a text file's own buffer directly; its Pos lags behind their cursor until a
 * flush or ListingDone copies it back.
 */
#include "engine/listing.h"

namespace Qrf {
namespace {

void FlushToFile(ListingOut& out) {
  auto& file = *static_cast<Console::TextFile*>(out.target);
  file.Pos = static_cast<size_t>(out.pos - out.start);
  file.FlushBuffer();
  // The cursor restarts from whatever Pos the flush left behind.
  out.pos = out.start + file.Pos;
}

}  // namespace

ListingOut ListingOf(Console::TextFile& file) {
  ListingOut out;
  out.start = file.Buffer.get();
  out.pos = out.start + file.Pos;
  out.limit = out.start + Console::TextBufferSize;
  out.flush = FlushToFile;
  out.target = &file;
  return out;
}

void ListingDone(ListingOut& out) {
  auto& file = *static_cast<Console::TextFile*>(out.target);
  file.Pos = static_cast<size_t>(out.pos - out.start);
}

}  // namespace Qrf
