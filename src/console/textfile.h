// Buffered text files: the source, read as a stream, and the listing, written
// through a large buffer into a new file that takes the listing's name only
// when it is closed complete (the host's way: textfile-posix.cpp).
//
// Line ends on reading: a carriage return, with one line feed directly behind
// it belonging to it; a carriage return alone; a line feed alone. Character
// 26 or the physical end ends the file; nothing after the first 26 is read.
//
// A failing operation leaves its status pending in `Status` (with the host's
// errno in `HostError`); later operations on the file then do nothing.
// The per-character operations are inline: they cost no call and no system
// call except when the buffer runs empty or full.
#pragma once

#include <cerrno>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "console/identity.h"
#include "console/textout.h"

namespace Console {

// The source is read 64 KiB at a time, a span that stays in the processor's
// cache while it is scanned; the listing is written 1 MiB at a time, which
// lets a file system with blocks (ext4) take the pages in larger pieces:
// 8% off a run in one thread on ext4, no change on tmpfs (bench/NOTES.md).
constexpr size_t TextBufferSize = 64 * 1024;
constexpr size_t TextWriteBufferSize = 1u << 20;
// Bytes kept behind a buffer. Reading: the first always holds a carriage
// return, so a reader can run through a span until a line end without
// testing for the span's end, and wide loads at the span's last bytes stay
// inside. Writing: room for wide stores beyond what is kept.
constexpr size_t TextBufferSlack = 64;
static_assert(TextBufferSlack >= TextOutSlack);
constexpr unsigned char EofChar = 26;

// Where the bytes of one open text file come from or go to: a file of the
// host (textfile-posix.cpp) or, in tests, a text held in memory. The buffer
// above it calls it once a buffer, never a character.
class TextBackend {
 public:
  virtual ~TextBackend() = default;
  // Reading: up to `count` bytes; 0 at the end; -1 with the host's errno in
  // `error`.
  virtual long Read(unsigned char* into, size_t count, int& error) = 0;
  // Writing: takes some of `count` bytes (0 when there is no room left);
  // -1 with the host's errno in `error`.
  virtual long Write(const unsigned char* from, size_t count, int& error) = 0;
  // Ends the use of the file: a listing complete is put in place (on a
  // failure nothing is left of it). The status, with the host's errno in
  // `error`.
  virtual uint16_t Finish(int& error) = 0;
  // Ends the use of a file being written without putting it in place.
  virtual void Abandon() = 0;
  // The host's descriptor, for positioned and mapped access
  // (console/positioned.h); -1 where there is none.
  virtual int Descriptor() const = 0;
  // True for a file written in place, in order only (no positioned access).
  virtual bool InPlace() const { return false; }
  // Makes the file being written `size` bytes long; the host's errno, or 0.
  // A file sized before that is no longer the size it was given has been
  // cut short by another process (ReasonListingCut).
  virtual int Resize(uint64_t size) {
    (void)size;
    return ENOTSUP;
  }
};

struct TextFile;

// What opens text files: the host's file system, or what a test puts in its
// place. Each sets the file's `Backend`, or its `Status` and `HostError`.
class TextFileSystem {
 public:
  virtual ~TextFileSystem() = default;
  virtual void OpenRead(TextFile& f) = 0;
  virtual void Create(TextFile& f, const ListingExpectation& expect) = 0;
};
// The host's file system (see TextOpenRead and TextCreate).
TextFileSystem& HostTextFiles();
// Text files opened through `files` from now on; nullptr: the host's again.
void UseTextFiles(TextFileSystem* files);

struct TextFile {
  std::unique_ptr<TextBackend> Backend;
  bool Writing = false;
  std::string Name;  // the DOS name, for messages
  uint16_t Status = 0;
  int HostError = 0;

  std::unique_ptr<unsigned char[]> Buffer;
  // Reading.
  size_t Pos = 0;  // the next byte
  size_t End = 0;  // bytes in the buffer
  bool PhysicalEnd = false;
  // Writing: all that is written goes through here, its flush handing the
  // held bytes to the backend.
  TextOut Out;

  // Reading: refills an empty buffer; false at the physical end or on error.
  bool Fill();
  // Writing: hands the held bytes to the file.
  void FlushBuffer() { Out.flush(Out); }
};

// Leaves `status` (with the host's errno `error`) pending on `f`, unless a
// failure is pending already.
inline void SetTextFailure(TextFile& f, uint16_t status, int error) {
  if (f.Status) return;
  f.Status = status;
  f.HostError = error;
}

// Opens `name` for reading. Fails for a directory or a file that cannot be read.
uint16_t TextOpenRead(TextFile& f, std::string_view name);
// Starts the listing `name`, to be put in place by TextClose (see
// textfile-posix.cpp for how the host does it): an existing character
// device, FIFO or descriptor of this process is written in place; a regular
// file is replaced whole; a folder, a block device, a socket, a dangling
// link, a read-only file and, in a sticky folder open to all, another
// user's link are never written (access denied). The name must lead to what
// `expect` says both now and when the listing is put in place, else the
// listing is refused or dropped (access denied, ReasonListingChanged).
uint16_t TextCreate(TextFile& f, std::string_view name, const ListingExpectation& expect = {});
// Closes. For a file being written: the rest of the buffer is written and the
// temporary file renamed over the listing name; on any failure it is removed
// and the old file stays as it was.
uint16_t TextClose(TextFile& f);
// Ends the use of a file being written without putting it in place.
void TextDiscard(TextFile& f);
// A file open for writing keeps its place in memory: it is not moved while
// open (its writing side's flush refers to it).

inline bool TextHasByte(TextFile& f) {
  return f.Pos < f.End || f.Fill();
}

// End of file: the physical end or character 26.
inline bool TextAtEof(TextFile& f) {
  return !TextHasByte(f) || f.Buffer[f.Pos] == EofChar;
}

// End of line: 13, 10 or the end of file.
inline bool TextAtEol(TextFile& f) {
  if (!TextHasByte(f)) return true;
  const unsigned char c = f.Buffer[f.Pos];
  return c == 13 || c == 10 || c == EofChar;
}

// The next character; at the end of file, 26 (and nothing is consumed).
inline unsigned char TextReadChar(TextFile& f) {
  if (!TextHasByte(f)) return EofChar;
  const unsigned char c = f.Buffer[f.Pos];
  if (c != EofChar) ++f.Pos;
  return c;
}

// Skips to the start of the next line: through the line end (13 with one 10
// behind it, a lone 13 or a lone 10), or to the end of file.
void TextSkipLine(TextFile& f);

// The bytes that wait in the buffer (refilled when empty); empty at the
// physical end. For readers that take many bytes at a time with TextConsume.
// The byte behind the span is a carriage return that is not part of the file.
inline std::span<const unsigned char> TextPeek(TextFile& f) {
  if (!TextHasByte(f)) return {};
  return {f.Buffer.get() + f.Pos, f.End - f.Pos};
}
inline void TextConsume(TextFile& f, size_t count) {
  f.Pos += count;
}

// Writing. Room for `count` (at most TextWriteBufferSize) bytes at the returned
// place; TextCommit then says how many were written there.
inline unsigned char* TextReserve(TextFile& f, size_t count) {
  return Room(f.Out, count);
}
inline void TextCommit(TextFile& f, size_t count) {
  f.Out.pos += count;
}
// The listing's writing side, for writers that hold a TextOut.
inline TextOut& TextOutput(TextFile& f) {
  return f.Out;
}

inline void TextWrite(TextFile& f, char c) {
  *TextReserve(f, 1) = static_cast<unsigned char>(c);
  TextCommit(f, 1);
}
// `text` right-aligned in `width`: width minus length blanks first.
void TextWrite(TextFile& f, std::string_view text, unsigned width = 0);
void TextWriteNumber(TextFile& f, unsigned long long value, unsigned width);
template <std::integral T>
requires(!std::same_as<T, char> && !std::same_as<T, bool>) void TextWrite(TextFile& f, T value,
                                                                          unsigned width = 0) {
  if (value < 0) {
    TextWrite(f, std::to_string(value), width);
  } else {
    TextWriteNumber(f, static_cast<unsigned long long>(value), width);
  }
}
inline void TextEndLine(TextFile& f) {
  WriteLineEnd(f.Out);
}

}  // namespace Console
