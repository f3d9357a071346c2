/*
 * Works on the descriptor under a text file with calls that carry their own offset, so threads can
 * share it without moving a common position. For mapped writing, TextSetSize comes first, then
 * TextMapWindow, stores through Data and TextUnmapWindow.
 */
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "console/positioned.h"
#include "console/process.h"

namespace Console {
namespace {

// -1 when there is no backend; host calls given it fail with EBADF, so TextReadAt and others need
// no test of their own.
int DescriptorOf(const TextFile& f) {
  return f.Backend ? f.Backend->Descriptor() : -1;
}

}  // namespace

FileIdentity TextIdentity(const TextFile& f) {
  struct stat st;
  const int fd = DescriptorOf(f);
  if (fd < 0 || fstat(fd, &st) != 0) return {};
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

int64_t TextRegularSize(const TextFile& f) {
  struct stat st;
  const int fd = DescriptorOf(f);
  // The descriptor test comes first: it also rules out a null Backend before InPlace is called.
  if (fd < 0 || f.Backend->InPlace() || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

long TextReadAt(const TextFile& f, uint64_t offset, unsigned char* into, size_t count, int& error) {
  for (;;) {
    const ssize_t n = pread(DescriptorOf(f), into, count, static_cast<off_t>(offset));
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) {
      error = errno;
      return -1;
    }
  }
}

int TextWriteAt(const TextFile& f, uint64_t offset, const unsigned char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t n = pwrite(DescriptorOf(f), bytes, count, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // No progress and no errno: returning keeps the loop from spinning.
    if (n == 0) return ENOSPC;
    bytes += n;
    offset += static_cast<uint64_t>(n);
    count -= static_cast<size_t>(n);
  }
  return 0;
}

TextWriteWay TextBestWriteWay(const TextFile& f, unsigned writers) {
  // Measured on tmpfs: even at six writers, eight from them on the mapping.
  constexpr unsigned MappedFrom = 8;
  struct statfs fs;
  if (writers < MappedFrom || fstatfs(DescriptorOf(f), &fs) != 0) return TextWriteWay::Positioned;
  const bool pagesAreStorage = fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC;
  return pagesAreStorage ? TextWriteWay::Mapped : TextWriteWay::Positioned;
}

int TextSetSize(const TextFile& f, uint64_t size) {
  if (!f.Backend) return EBADF;
  // Resized first, so a failed resize leaves the noted listing as it was.
  if (const int error = f.Backend->Resize(size)) return error;
  // Sized, a listing is written through mapped windows; emptied, in order.
  if (f.Writing) NoteMappedListing(size > 0 ? f.Name : "", DescriptorOf(f), size);
  return 0;
}

// For 64 MiB it wants 66 MiB available: a 64th more, plus 1 MiB. A failed query counts as no room.
bool TextHasRoomFor(const TextFile& f, uint64_t bytes) {
  struct statvfs fs;
  if (fstatvfs(DescriptorOf(f), &fs) != 0) return false;
  // A margin for the file system's own blocks.
  return static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize >= bytes + bytes / 64 + (1u << 20);
}

int TextMapWindow(const TextFile& f, uint64_t offset, size_t count, TextWindow& window) {
  static const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  // mmap takes page-aligned offsets only. With 4096-byte pages, offset 10000 and count 100 map
  // 1908 bytes from 8192, and Data points 1808 bytes in.
  const uint64_t start = offset & ~(page - 1);
  const size_t length = static_cast<size_t>(offset - start) + count;
  void* mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, DescriptorOf(f),
                       static_cast<off_t>(start));
  if (mapping == MAP_FAILED) return errno;
  window.Mapping = mapping;
  window.MappedLength = length;
  window.Data = static_cast<unsigned char*>(mapping) + (offset - start);
  return 0;
}

void TextUnmapWindow(TextWindow& window) {
  if (window.Mapping) munmap(window.Mapping, window.MappedLength);
  // Cleared, so a second call unmaps nothing.
  window = TextWindow{};
}

}  // namespace Console
