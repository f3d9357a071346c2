#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "console/files.h"
#include "console/process.h"
#include "console/textfile.h"

namespace Console {
namespace {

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

// A file of the host, open for reading, written in place, or written into
// a temporary file that becomes `hostPath` when it is finished.
class HostFile final : public TextBackend {
 public:
  HostFile(int fd, bool writing, std::string hostPath, std::string tempPath)
      : fd_(fd),
        writing_(writing),
        hostPath_(std::move(hostPath)),
        tempPath_(std::move(tempPath)) {}
  ~HostFile() override {
    if (fd_ >= 0) close(fd_);
  }

  long Read(unsigned char* into, size_t count, int& error) override {
    CheckBreak();
    for (;;) {
      const ssize_t n = read(fd_, into, count);
      if (n >= 0) return static_cast<long>(n);
      if (errno != EINTR) {
        error = errno;
        return -1;
      }
      CheckBreak();
    }
  }

  long Write(const unsigned char* from, size_t count, int& error) override {
    CheckBreak();
    for (;;) {
      const ssize_t n = write(fd_, from, count);
      if (n >= 0) return static_cast<long>(n);
      if (errno != EINTR) {
        error = errno;
        return -1;
      }
      CheckBreak();
    }
  }

  uint16_t Finish(int& error) override {
    if (!writing_) {
      close(fd_);
      fd_ = -1;
      return IoOk;
    }
    NoteMappedListing({});
    const int closed = close(fd_);
    fd_ = -1;
    uint16_t status = IoOk;
    if (closed != 0) {
      error = errno;
      status = IoWriteError;
      // A listing written in place (a device, a pipe) has no temporary file.
    } else if (!tempPath_.empty() && rename(tempPath_.c_str(), hostPath_.c_str()) != 0) {
      error = errno;
      status = StatusOfErrno(error);
    }
    if (status) {
      Abandon();
    } else if (!tempPath_.empty()) {
      ForgetUnfinishedFile(tempPath_);
      tempPath_.clear();
    }
    return status;
  }

  void Abandon() override {
    if (writing_) NoteMappedListing({});
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!tempPath_.empty()) {
      unlink(tempPath_.c_str());
      ForgetUnfinishedFile(tempPath_);
      tempPath_.clear();
    }
  }

  int Descriptor() const override { return fd_; }

 private:
  int fd_;
  bool writing_;
  std::string hostPath_;
  std::string tempPath_;
};

void OpenHostRead(TextFile& f) {
  const std::string hostPath = HostPathOf(f.Name);
  const int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0) {
    SetTextFailure(f, StatusOfErrno(errno), errno);
    return;
  }
  if (fstat(fd, &st) != 0) {
    SetTextFailure(f, StatusOfErrno(errno), errno);
    close(fd);
    return;
  }
  if (S_ISDIR(st.st_mode)) {
    SetTextFailure(f, IoAccessDenied, EISDIR);
    close(fd);
    return;
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  f.Backend = std::make_unique<HostFile>(fd, false, hostPath, std::string());
}

void CreateHost(TextFile& f) {
  const std::string hostPath = ResolveTarget(HostPathOf(f.Name));
  struct stat old;
  const bool replacing = stat(hostPath.c_str(), &old) == 0;
  if (replacing && (S_ISCHR(old.st_mode) || S_ISFIFO(old.st_mode))) {
    // A device or a pipe is written in place: replacing it with a regular
    // file would take it away (as root, "/dev/null." would).
    const int fd = open(hostPath.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      SetTextFailure(f, StatusOfErrno(errno), errno);
      return;
    }
    f.Backend = std::make_unique<HostFile>(fd, true, hostPath, std::string());
    return;
  }
  if (replacing && !S_ISREG(old.st_mode)) {
    // A directory, a block device, a socket: never replaced.
    SetTextFailure(f, IoAccessDenied, S_ISDIR(old.st_mode) ? EISDIR : EACCES);
    return;
  }
  const std::string directory = DirectoryOf(hostPath);
  const size_t slash = hostPath.rfind('/');
  std::string base = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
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
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  const int made = errno;
  if (fd >= 0) RegisterUnfinishedFile(temp);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (fd < 0) {
    SetTextFailure(f, StatusOfErrno(made), made);
    return;
  }
  if (fchmod(fd, replacing ? (old.st_mode & 07777) : NewFileMode()) != 0) {
    // Deliberately not a failure: the listing is still written whole, only
    // with the owner-only mode of a new temporary file.
  }
  f.Backend = std::make_unique<HostFile>(fd, true, hostPath, temp);
}

class HostFileSystem final : public TextFileSystem {
 public:
  void OpenRead(TextFile& f) override { OpenHostRead(f); }
  void Create(TextFile& f) override { CreateHost(f); }
};

}  // namespace

TextFileSystem& HostTextFiles() {
  static HostFileSystem files;
  return files;
}

}  // namespace Console
