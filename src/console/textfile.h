// Buffered text files: the source, read as a stream, and the listing, written
// through a large buffer into a temporary file beside its name and put in
// place only when it is closed complete.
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

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace Console {

constexpr size_t TextBufferSize = 64 * 1024;
// Bytes kept behind a buffer. Reading: the first always holds a carriage
// return, so a reader can run through a span until a line end without
// testing for the span's end, and wide loads at the span's last bytes stay
// inside. Writing: room for wide stores beyond what is kept.
constexpr size_t TextBufferSlack = 64;
constexpr unsigned char EofChar = 26;

struct MemoryFiles;

struct TextFile {
  int Handle = -1;
  MemoryFiles* Memory = nullptr;  // a file held in memory (UseMemoryFiles)
  size_t MemoryPos = 0;           // reading from memory: the next byte
  std::string MemoryText;         // writing to memory: what was written
  bool Writing = false;
  std::string Name;      // the DOS name, for messages
  std::string HostPath;  // the file meant on the host
  std::string TempPath;  // writing: the temporary file that becomes HostPath
  uint16_t Status = 0;
  int HostError = 0;

  std::unique_ptr<unsigned char[]> Buffer;
  size_t Pos = 0;  // reading: next byte; writing: bytes held
  size_t End = 0;  // reading: bytes in the buffer
  bool PhysicalEnd = false;

  // Reading: refills an empty buffer; false at the physical end or on error.
  bool Fill();
  // Writing: hands the held bytes to the file.
  void FlushBuffer();
};

// Test seam: text files held in memory, by name, in place of the host's.
// While it is in use, TextOpenRead reads the text stored under its name
// (a name not stored is not found), TextCreate starts an empty text that
// TextClose stores under its name (TextDiscard drops it), and writing fails
// as on a full disk once `roomLeft` bytes have gone. Such files are not
// regular files for the run in threads.
struct MemoryFiles {
  std::map<std::string, std::string, std::less<>> texts;
  uint64_t roomLeft = UINT64_MAX;
};
// `files` from now on; nullptr: the host's files again.
void UseMemoryFiles(MemoryFiles* files);

// The memory files' side of the operations, which the host's hand over to.
bool MemoryFilesInUse();
uint16_t MemoryOpenRead(TextFile& f, std::string_view name);
uint16_t MemoryCreate(TextFile& f, std::string_view name);
bool MemoryFill(TextFile& f);
void MemoryFlush(TextFile& f);
uint16_t MemoryClose(TextFile& f);
void MemoryDiscard(TextFile& f);

// Opens `name` for reading. Fails for a directory or a file that cannot be read.
uint16_t TextOpenRead(TextFile& f, std::string_view name);
// Starts the listing `name`: a new temporary file in its directory (in the
// directory of the target when `name` is a symbolic link), with the mode of
// the file it will replace, or the usual mode for a new file; its name is cut
// where the listing's name leaves no room for the temporary's eight more
// characters. An existing character device or pipe is written in place; a
// directory, block device or socket is never replaced (access denied).
uint16_t TextCreate(TextFile& f, std::string_view name);
// Closes. For a file being written: the rest of the buffer is written and the
// temporary file renamed over the listing name; on any failure it is removed
// and the old file stays as it was.
uint16_t TextClose(TextFile& f);
// Ends the use of a file being written without putting it in place.
void TextDiscard(TextFile& f);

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

// Writing. Room for `count` (at most TextBufferSize) bytes at the returned
// place; TextCommit then says how many were written there.
inline unsigned char* TextReserve(TextFile& f, size_t count) {
  if (TextBufferSize - f.Pos < count) f.FlushBuffer();
  return f.Buffer.get() + f.Pos;
}
inline void TextCommit(TextFile& f, size_t count) {
  f.Pos += count;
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
  unsigned char* p = TextReserve(f, 2);
  p[0] = 13;
  p[1] = 10;
  TextCommit(f, 2);
}

// Positioned access, for a listing written by several threads at once.
// None of these touches the buffer, the position or the status of the file.

// The size of a regular file; -1 for anything else (a pipe, a device).
int64_t TextRegularSize(const TextFile& f);

// Reads up to `count` bytes at `offset`: the number read (0 at the end of
// the file), or -1 with the host's reason in `error`. Retried when a signal
// interrupts it.
long TextReadAt(const TextFile& f, uint64_t offset, unsigned char* into, size_t count, int& error);

// Makes the file being written `size` bytes long (the bytes not yet written
// read as zero); the host's errno, or 0.
int TextSetSize(const TextFile& f, uint64_t size);

// True when the file system of `f` has room for `bytes` more bytes, so
// that writing them through a mapped window cannot fail for want of space.
bool TextHasRoomFor(const TextFile& f, uint64_t bytes);

// A window of a file being written, mapped into memory for writing.
struct TextWindow {
  unsigned char* Data = nullptr;  // the byte at the window's offset
  void* Mapping = nullptr;
  size_t MappedLength = 0;
};
// Maps the `count` bytes at `offset` of `f` (within its size); the host's
// errno, or 0.
int TextMapWindow(const TextFile& f, uint64_t offset, size_t count, TextWindow& window);
// Unmaps a window: the bytes written into it stay in the file.
void TextUnmapWindow(TextWindow& window);

// The processors this process may run on.
unsigned UsableProcessors();

// "00" to "99": the two digits of each value below 100, for writing numbers
// two digits at a time.
extern const char DigitPairs[];

// Writes the decimal digits of `value` into the bytes just before `end`,
// two at a time from the right; returns where they begin.
inline unsigned char* PutDigitsBefore(unsigned char* end, uint32_t value) {
  while (value >= 100) {
    const uint32_t pair = (value % 100) * 2;
    value /= 100;
    *--end = DigitPairs[pair + 1];
    *--end = DigitPairs[pair];
  }
  if (value >= 10) {
    *--end = DigitPairs[value * 2 + 1];
    *--end = DigitPairs[value * 2];
  } else {
    *--end = static_cast<unsigned char>('0' + value);
  }
  return end;
}

// Decimal digits of `value`, right-aligned in `width`, at `out` (which has
// room for max(width, 24) bytes); the count written.
size_t FormatNumber(unsigned char* out, unsigned long long value, unsigned width);

}  // namespace Console
