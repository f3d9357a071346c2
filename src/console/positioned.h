// Positioned and mapped access to an open text file, for a run whose
// threads read the source and write the listing at known offsets at once.
// None of these touches the file's buffer, position or status. A file
// without a host descriptor (one a test holds in memory) is no regular file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/textfile.h"

namespace Console {

// The file `f` is on the host; all zero when it has no host descriptor.
FileIdentity TextIdentity(const TextFile& f);

// The size of a regular file; -1 for anything else (a pipe, a device).
int64_t TextRegularSize(const TextFile& f);

// Reads up to `count` bytes at `offset`: the number read (0 at the end of
// the file), or -1 with the host's reason in `error`. Retried when a signal
// interrupts it.
long TextReadAt(const TextFile& f, uint64_t offset, unsigned char* into, size_t count, int& error);

// Writes all `count` bytes at `offset`: 0, or the host's errno (ENOSPC for
// a full file system). Retried when a signal interrupts it.
int TextWriteAt(const TextFile& f, uint64_t offset, const unsigned char* bytes, size_t count);

// How several threads best write their parts of a file at once, by what
// was measured on each kind of file system: with large positioned writes
// (TextWriteAt) from each, or into mapped windows (TextMapWindow). Mapping
// pays only where the file's pages are the storage itself (tmpfs) and the
// writers are many enough (eight) that the file's lock, which positioned writes
// take one at a time, costs more than the page faults of the mapping; on a
// file system with blocks (ext4, xfs, btrfs) each first write of a mapped
// page reserves its block in the fault, which makes the mapping the slower
// way at any count (bench/NOTES.md).
enum class TextWriteWay { Positioned, Mapped };
TextWriteWay TextBestWriteWay(const TextFile& f, unsigned writers);

// Makes the file being written `size` bytes long (the bytes not yet written
// read as zero); the host's errno, or 0. A file sized before must still be
// the size it was given (ReasonListingCut: another process cut it short);
// sized to 0 it is written in order again.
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

}  // namespace Console
