#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "console/files.h"
#include "console/process.h"
#include "console/textfile.h"

namespace Console {
namespace {

void SetFailure(TextFile& f, uint16_t status, int error) {
  if (f.Status) return;
  f.Status = status;
  f.HostError = error;
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file that writing to `path` means: the target of a symbolic link.
std::string ResolveTarget(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    char target[PATH_MAX];
    const ssize_t n = readlink(current.c_str(), target, sizeof target - 1);
    if (n <= 0) return current;
    target[n] = 0;
    current = target[0] == '/' ? std::string(target) : DirectoryOf(current) + "/" + target;
  }
  return current;
}

}  // namespace

bool TextFile::Fill() {
  if (Memory) return MemoryFill(*this);
  if (PhysicalEnd || Status || Handle < 0 || Writing) return false;
  CheckBreak();
  Pos = End = 0;
  for (;;) {
    const ssize_t n = read(Handle, Buffer.get(), TextBufferSize);
    if (n > 0) {
      End = static_cast<size_t>(n);
      Buffer[End] = 13;  // the line end behind the span
      return true;
    }
    if (n < 0 && errno == EINTR) {
      CheckBreak();
      continue;
    }
    if (n < 0) SetFailure(*this, IoReadError, errno);
    PhysicalEnd = true;
    return false;
  }
}

void TextFile::FlushBuffer() {
  if (Memory) {
    MemoryFlush(*this);
    return;
  }
  CheckBreak();
  size_t done = 0;
  while (done < Pos && !Status) {
    const ssize_t n = write(Handle, Buffer.get() + done, Pos - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      CheckBreak();
    } else {
      SetFailure(*this, IoWriteError, n < 0 ? errno : ENOSPC);
    }
  }
  Pos = 0;
}

uint16_t TextOpenRead(TextFile& f, std::string_view name) {
  if (MemoryFilesInUse()) return MemoryOpenRead(f, name);
  f = TextFile{};
  f.Name = std::string(name);
  f.HostPath = HostPathOf(name);
  f.Handle = open(f.HostPath.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (f.Handle < 0) {
    SetFailure(f, StatusOfErrno(errno), errno);
  } else if (fstat(f.Handle, &st) != 0) {
    SetFailure(f, StatusOfErrno(errno), errno);
    close(f.Handle);
    f.Handle = -1;
  } else if (S_ISDIR(st.st_mode)) {
    SetFailure(f, IoAccessDenied, EISDIR);
    close(f.Handle);
    f.Handle = -1;
  } else {
    posix_fadvise(f.Handle, 0, 0, POSIX_FADV_SEQUENTIAL);
    f.Buffer.reset(new unsigned char[TextBufferSize + TextBufferSlack]());
  }
  return f.Status;
}

uint16_t TextCreate(TextFile& f, std::string_view name) {
  if (MemoryFilesInUse()) return MemoryCreate(f, name);
  f = TextFile{};
  f.Writing = true;
  f.Name = std::string(name);
  f.HostPath = ResolveTarget(HostPathOf(name));
  struct stat old;
  const bool replacing = stat(f.HostPath.c_str(), &old) == 0;
  if (replacing && (S_ISCHR(old.st_mode) || S_ISFIFO(old.st_mode))) {
    // A device or a pipe is written in place: replacing it with a regular
    // file would take it away (as root, "/dev/null." would).
    f.Handle = open(f.HostPath.c_str(), O_WRONLY | O_CLOEXEC);
    if (f.Handle < 0) {
      SetFailure(f, StatusOfErrno(errno), errno);
      return f.Status;
    }
    f.Buffer.reset(new unsigned char[TextBufferSize + TextBufferSlack]);
    return IoOk;
  }
  if (replacing && !S_ISREG(old.st_mode)) {
    // A directory, a block device, a socket: never replaced.
    SetFailure(f, IoAccessDenied, S_ISDIR(old.st_mode) ? EISDIR : EACCES);
    return f.Status;
  }
  const std::string directory = DirectoryOf(f.HostPath);
  const size_t slash = f.HostPath.rfind('/');
  std::string base = slash == std::string::npos ? f.HostPath : f.HostPath.substr(slash + 1);
  // The temporary name is the listing's, hidden and with six random
  // characters behind: cut so that it fits wherever the listing's name fits.
  const long nameMax = pathconf(directory.c_str(), _PC_NAME_MAX);
  const size_t longest = nameMax > 8 ? static_cast<size_t>(nameMax) - 8 : 247;
  if (base.size() > longest) base.resize(longest);
  std::string temp = directory + "/." + base + ".XXXXXX";
  // No signal between the file's making and its registration: a handler
  // that ran there would end the process and leave the file behind.
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  f.Handle = mkostemp(temp.data(), O_CLOEXEC);
  const int made = errno;
  if (f.Handle >= 0) RegisterUnfinishedFile(temp);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (f.Handle < 0) {
    SetFailure(f, StatusOfErrno(made), made);
    return f.Status;
  }
  f.TempPath = temp;
  if (fchmod(f.Handle, replacing ? (old.st_mode & 07777) : NewFileMode()) != 0) {
    // Deliberately not a failure: the listing is still written whole, only
    // with the owner-only mode of a new temporary file.
  }
  f.Buffer.reset(new unsigned char[TextBufferSize + TextBufferSlack]);
  return IoOk;
}

void TextDiscard(TextFile& f) {
  if (f.Memory) {
    MemoryDiscard(f);
    return;
  }
  if (f.Writing) NoteMappedListing({});
  if (f.Handle >= 0) close(f.Handle);
  f.Handle = -1;
  if (!f.TempPath.empty()) {
    unlink(f.TempPath.c_str());
    ForgetUnfinishedFile(f.TempPath);
    f.TempPath.clear();
  }
}

uint16_t TextClose(TextFile& f) {
  if (f.Memory) return MemoryClose(f);
  if (f.Writing) NoteMappedListing({});
  if (f.Handle < 0) return f.Status ? f.Status : IoNotOpen;
  if (!f.Writing) {
    close(f.Handle);
    f.Handle = -1;
    return f.Status;
  }
  f.FlushBuffer();
  if (close(f.Handle) != 0) SetFailure(f, IoWriteError, errno);
  f.Handle = -1;
  // A listing written in place (a device, a pipe) has no temporary file.
  if (!f.Status && !f.TempPath.empty() && rename(f.TempPath.c_str(), f.HostPath.c_str()) != 0)
    SetFailure(f, StatusOfErrno(errno), errno);
  if (f.Status) {
    TextDiscard(f);
  } else {
    ForgetUnfinishedFile(f.TempPath);
    f.TempPath.clear();
  }
  return f.Status;
}

int64_t TextRegularSize(const TextFile& f) {
  if (f.Memory) return -1;
  struct stat st;
  if (f.Handle < 0 || fstat(f.Handle, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

long TextReadAt(const TextFile& f, uint64_t offset, unsigned char* into, size_t count, int& error) {
  for (;;) {
    const ssize_t n = pread(f.Handle, into, count, static_cast<off_t>(offset));
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) {
      error = errno;
      return -1;
    }
  }
}

int TextSetSize(const TextFile& f, uint64_t size) {
  while (ftruncate(f.Handle, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return errno;
  }
  // Sized, a listing is written through mapped windows.
  if (f.Writing) NoteMappedListing(f.Name);
  return 0;
}

bool TextHasRoomFor(const TextFile& f, uint64_t bytes) {
  struct statvfs fs;
  if (fstatvfs(f.Handle, &fs) != 0) return false;
  // A margin for the file system's own blocks.
  return static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize >= bytes + bytes / 64 + (1u << 20);
}

int TextMapWindow(const TextFile& f, uint64_t offset, size_t count, TextWindow& window) {
  static const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  const uint64_t start = offset & ~(page - 1);
  const size_t length = static_cast<size_t>(offset - start) + count;
  void* mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, f.Handle,
                       static_cast<off_t>(start));
  if (mapping == MAP_FAILED) return errno;
  window.Mapping = mapping;
  window.MappedLength = length;
  window.Data = static_cast<unsigned char*>(mapping) + (offset - start);
  return 0;
}

void TextUnmapWindow(TextWindow& window) {
  if (window.Mapping) munmap(window.Mapping, window.MappedLength);
  window = TextWindow{};
}

unsigned UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

}  // namespace Console
