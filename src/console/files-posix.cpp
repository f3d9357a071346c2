#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "console/files.h"
#include "pc/codepage.h"

namespace Console {
namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir == "/") return "/" + name;
  return dir + "/" + name;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` that `name` means: exact, else the first in byte order
// of those that match ignoring case; empty when none does.
std::string FindEntry(const std::string& dir, const std::string& name) {
  if (Exists(Join(dir, name))) return name;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string best;
  while (dirent* entry = readdir(d)) {
    std::string_view candidate = entry->d_name;
    if (SameIgnoringCase(candidate, name) && (best.empty() || candidate < best))
      best = std::string(candidate);
  }
  closedir(d);
  return best;
}

}  // namespace

std::string HostPathOf(std::string_view dosName) {
  std::string path = !dosName.empty() && IsSeparator(dosName[0]) ? "/" : "";
  size_t i = 0;
  while (i < dosName.size()) {
    size_t end = i;
    while (end < dosName.size() && !IsSeparator(dosName[end])) ++end;
    std::string component = Pc::PcToHost(dosName.substr(i, end - i));
    i = end + 1;
    if (component.empty()) continue;
    if (component == "." || component == "..") {
      path = Join(path, component);
      continue;
    }
    std::string found = FindEntry(path, component);
    if (found.empty() && component.back() == '.' && component.size() > 1) {
      // DOS writes a name without extension as "FOO.".
      component.pop_back();
      found = FindEntry(path, component);
    }
    path = Join(path, found.empty() ? component : found);
  }
  return path.empty() ? "." : path;
}

bool SameFile(std::string_view dosNameA, std::string_view dosNameB) {
  struct stat a, b;
  if (stat(HostPathOf(dosNameA).c_str(), &a) != 0) return false;
  if (stat(HostPathOf(dosNameB).c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

uint16_t StatusOfErrno(int error) {
  switch (error) {
    case 0:
      return IoOk;
    case ENOENT:
      return IoFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return IoPathNotFound;
    case EMFILE:
    case ENFILE:
      return IoTooManyFiles;
    default:
      return IoAccessDenied;
  }
}

std::string HostReason(int error) {
  return std::strerror(error);
}

namespace {

uint16_t Fail(FileRec& f, int error) {
  f.HostError = error;
  if (f.Handle >= 0) close(f.Handle);
  f.Handle = -1;
  return StatusOfErrno(error);
}

uint16_t OpenExisting(FileRec& f, std::string_view name, int flags) {
  f = FileRec{};
  f.Name = std::string(name);
  f.HostPath = HostPathOf(name);
  f.Handle = open(f.HostPath.c_str(), flags | O_CLOEXEC);
  if (f.Handle < 0) return Fail(f, errno);
  struct stat st;
  if (fstat(f.Handle, &st) != 0) return Fail(f, errno);
  if (S_ISDIR(st.st_mode)) return Fail(f, EISDIR);
  // No write permission bit is the DOS read-only attribute, for root too.
  if ((flags & O_ACCMODE) == O_RDWR && (st.st_mode & 0222) == 0) return Fail(f, EACCES);
  return IoOk;
}

}  // namespace

uint16_t TryOpen(FileRec& f, std::string_view name) {
  return OpenExisting(f, name, O_RDWR);
}

uint16_t TryOpenRead(FileRec& f, std::string_view name) {
  return OpenExisting(f, name, O_RDONLY);
}

uint16_t TryCreate(FileRec& f, std::string_view name) {
  f = FileRec{};
  f.Name = std::string(name);
  f.HostPath = HostPathOf(name);
  f.Handle = open(f.HostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (f.Handle < 0) return Fail(f, errno);
  f.Created = true;
  return IoOk;
}

uint16_t CloseFile(FileRec& f) {
  if (f.Handle < 0) return IoNotOpen;
  const int result = close(f.Handle);
  f.Handle = -1;
  return result == 0 ? IoOk : Fail(f, errno);
}

uint16_t DeleteFile(FileRec& f) {
  if (!f.Created) return IoAccessDenied;
  if (f.Handle >= 0) CloseFile(f);
  f.Created = false;
  return unlink(f.HostPath.c_str()) == 0 ? IoOk : Fail(f, errno);
}

}  // namespace Console
