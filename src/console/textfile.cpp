// The portable part of the text files: the buffer over the backend, skipping
// to the next line, and writing text and numbers through the buffer.
#include "console/textfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "console/digits.h"
#include "console/files.h"

namespace Console {
namespace {

// Moves text between callers and a backend through one buffer per open file, the backend being
// supplied at opening by the file system in use. Readers take bytes at Pos and refill through Fill
// once Pos reaches End; writers reserve room, store and commit, and a flush empties the buffer
// when room runs out. The first failure stays in Status and stops further reads and writes, so it
// can surface as late as TextClose.
TextFileSystem*& InUse() {
  static TextFileSystem* files = &HostTextFiles();
  return files;
}

// The writing side's flush: the held bytes to the backend; a backend that
// takes nothing has no room left.
void FlushToBackend(TextOut& out) {
  TextFile& f = *static_cast<TextFile*>(out.target);
  const size_t held = static_cast<size_t>(out.pos - out.start);
  // A backend may take only part: of 100 held bytes with 60 taken, the next call offers the last
  // 40.
  for (size_t done = 0; done < held && !f.Status;) {
    int error = 0;
    const long n = f.Backend->Write(out.start + done, held - done, error);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else {
      SetTextFailure(f, IoWriteError, n < 0 ? error : ENOSPC);
    }
  }
  // Reset even after a failure, dropping the held bytes: Room returns pos without checking again,
  // so the space must be free.
  out.pos = out.start;
}

}  // namespace

void UseTextFiles(TextFileSystem* files) {
  InUse() = files ? files : &HostTextFiles();
}

bool TextFile::Fill() {
  if (PhysicalEnd || Status || !Backend || Writing) return false;
  Pos = End = 0;
  int error = 0;
  const long n = Backend->Read(Buffer.get(), TextBufferSize, error);
  if (n > 0) {
    End = static_cast<size_t>(n);
    Buffer[End] = 13;  // the line end behind the span
    return true;
  }
  if (n < 0) SetTextFailure(*this, IoReadError, error);
  PhysicalEnd = true;
  return false;
}

uint16_t TextOpenRead(TextFile& f, std::string_view name) {
  f = TextFile{};
  f.Name = std::string(name);
  InUse()->OpenRead(f);
  // The slack gives Buffer[End] a place even when a read fills all 65536 bytes.
  if (!f.Status) f.Buffer.reset(new unsigned char[TextBufferSize + TextBufferSlack]());
  return f.Status;
}

uint16_t TextCreate(TextFile& f, std::string_view name, const ListingExpectation& expect) {
  f = TextFile{};
  f.Writing = true;
  f.Name = std::string(name);
  InUse()->Create(f, expect);
  if (f.Status) return f.Status;
  f.Buffer.reset(new unsigned char[TextWriteBufferSize + TextBufferSlack]);
  f.Out.start = f.Out.pos = f.Buffer.get();
  f.Out.limit = f.Out.start + TextWriteBufferSize;
  f.Out.flush = FlushToBackend;
  f.Out.target = &f;
  return IoOk;
}

void TextDiscard(TextFile& f) {
  if (f.Backend) f.Backend->Abandon();
  f.Backend.reset();
}

uint16_t TextClose(TextFile& f) {
  if (!f.Backend) return f.Status ? f.Status : IoNotOpen;
  if (f.Writing) {
    f.FlushBuffer();
    // A listing with lost bytes must not reach Finish, which would put it in place.
    if (f.Status) {
      TextDiscard(f);
      return f.Status;
    }
  }
  int error = 0;
  if (const uint16_t status = f.Backend->Finish(error)) SetTextFailure(f, status, error);
  f.Backend.reset();
  return f.Status;
}

void TextSkipLine(TextFile& f) {
  while (!TextAtEol(f)) ++f.Pos;
  if (!TextHasByte(f)) return;
  const unsigned char c = f.Buffer[f.Pos];
  if (c == 10) {
    ++f.Pos;
  } else if (c == 13) {
    // This step may empty the buffer; TextHasByte then refills it, so a 13 and 10 split across two
    // reads still make one line end.
    ++f.Pos;
    // A line feed right behind a carriage return belongs to the line end.
    if (TextHasByte(f) && f.Buffer[f.Pos] == 10) ++f.Pos;
  }
}

void TextWrite(TextFile& f, std::string_view text, unsigned width) {
  // Comparing first keeps the unsigned subtraction from wrapping when the text is wider than the
  // field.
  for (size_t pad = width > text.size() ? width - text.size() : 0; pad > 0;) {
    const size_t chunk = std::min(pad, TextBufferSize);
    std::memset(TextReserve(f, chunk), ' ', chunk);
    TextCommit(f, chunk);
    pad -= chunk;
  }
  while (!text.empty()) {
    const size_t chunk = std::min(text.size(), TextBufferSize);
    std::memcpy(TextReserve(f, chunk), text.data(), chunk);
    TextCommit(f, chunk);
    text.remove_prefix(chunk);
  }
}

void TextWriteNumber(TextFile& f, unsigned long long value, unsigned width) {
  // Wider fields would overrun the 64 bytes reserved below; TextWrite pads them in chunks.
  if (width > 64) {
    TextWrite(f, std::to_string(value), width);
    return;
  }
  TextCommit(f, FormatNumber(TextReserve(f, 64), value, width));
}

}  // namespace Console
