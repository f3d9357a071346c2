// The host's text files. A source is read through its descriptor. A listing
// is written, through the kernel alone, in one of two ways: in place (a
// character device, a FIFO, a descriptor of this process), or into a new
// file that nobody else can reach until it is complete and that then takes
// the listing's name in one step, once the name is checked to lead still to
// what file selection saw there (console/place-posix.h finds the place).
//
// The new file is nameless (O_TMPFILE) where the file system has it, so no
// end of the process, not even SIGKILL, leaves it behind; elsewhere it is a
// hidden file beside the listing, registered as unfinished. Either way it is
// private (0600) while it is written; when it is complete it gets its final
// owner, group, extended attributes and mode: those of the file it replaces
// (without the set-user-ID, set-group-ID and sticky bits, and without the
// group and other write bits of a file owned by someone else), or for a new
// listing the mode the kernel gave it on creation (the umask or the
// folder's default ACL applied as for any new file).
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/files.h"
#include "console/place-posix.h"
#include "console/process.h"
#include "console/textfile.h"

namespace Console {
namespace {

// Reads or writes `count` bytes once, a signal that interrupts it checked
// and the call made again.
template <typename Call>
long Transfer(Call call, int& error) {
  CheckBreak();
  for (;;) {
    const ssize_t n = call();
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) {
      error = errno;
      return -1;
    }
    CheckBreak();
  }
}

class HostSource final : public TextBackend {
 public:
  explicit HostSource(int fd) : fd_(fd) {}
  long Read(unsigned char* into, size_t count, int& error) override {
    return Transfer([&] { return read(fd_.Get(), into, count); }, error);
  }
  long Write(const unsigned char*, size_t, int& error) override {
    error = EBADF;
    return -1;
  }
  uint16_t Finish(int&) override {
    fd_ = HostFd();
    return IoOk;
  }
  void Abandon() override { fd_ = HostFd(); }
  int Descriptor() const override { return fd_.Get(); }

 private:
  HostFd fd_;
};

// Runs `make` with every signal held off: a handler that ran between a
// name's making and its registration as unfinished would leave it behind.
template <typename Make>
auto WithSignalsHeld(Make make) {
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  auto made = make();
  const int error = errno;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return made;
}

// A hidden name for a temporary listing beside `entry`: the entry's name
// cut so that the whole fits wherever the entry's name fits, with six
// random characters behind (as mkstemp makes them).
std::string HiddenName(int folder, const std::string& entry) {
  const long nameMax = fpathconf(folder, _PC_NAME_MAX);
  const size_t longest = nameMax > 8 ? static_cast<size_t>(nameMax) - 8 : 247;
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6] = {};
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    const auto seed =
        static_cast<unsigned>(getpid()) * 2654435761u ^ static_cast<unsigned>(clock());
    for (size_t i = 0; i < sizeof random; ++i)
      random[i] = static_cast<unsigned char>(seed >> (i * 5));
  }
  std::string name(1, '.');
  name.append(entry, 0, longest).push_back('.');
  for (unsigned char r : random) name += letters[r % (sizeof letters - 1)];
  return name;
}

mode_t UsualNewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The extended attributes of `from` (its access ACL among them) onto `to`;
// those the process may not set stay behind.
void CopyExtendedAttributes(int from, int to) {
  const ssize_t size = flistxattr(from, nullptr, 0);
  if (size <= 0) return;
  std::vector<char> names(static_cast<size_t>(size));
  const ssize_t listed = flistxattr(from, names.data(), names.size());
  if (listed <= 0) return;
  for (size_t at = 0; at < static_cast<size_t>(listed); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    const ssize_t length = fgetxattr(from, name, nullptr, 0);
    if (length < 0) continue;
    std::vector<char> value(static_cast<size_t>(length));
    if (fgetxattr(from, name, value.data(), value.size()) == length)
      fsetxattr(to, name, value.data(), value.size(), 0);
  }
}

class HostListing final : public TextBackend {
 public:
  HostListing(ListingPlace place, const ListingExpectation& expect)
      : place_(std::move(place)), expect_(expect) {}
  ~HostListing() override { Abandon(); }

  // Opens the listing's file: the one in place, or the new private one.
  int Open() {
    if (place_.What == ListingPlace::InPlace) return OpenInPlace();
    if (place_.What == ListingPlace::Regular) {
      // No write permission bit is the read-only attribute, for root too.
      if ((place_.File.st_mode & 0222) == 0) return EACCES;
      if (faccessat(place_.Folder.Get(), place_.Entry.c_str(), W_OK, AT_EACCESS) != 0) return errno;
    }
    // A nameless file can be given a name through /proc, or by root.
    const bool linkable = access("/proc/self/fd", X_OK) == 0 || geteuid() == 0;
    if (linkable)
      fd_ = HostFd(openat(place_.Folder.Get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    if (fd_.Get() >= 0) {
      // Made as any new file is made (umask, default ACL), then private
      // until it is complete.
      struct stat st;
      newMode_ = fstat(fd_.Get(), &st) == 0 ? st.st_mode & 0777 : UsualNewFileMode();
      fchmod(fd_.Get(), 0600);
      return 0;
    }
    if (linkable && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    // No nameless files on this file system: a hidden one beside the listing.
    newMode_ = UsualNewFileMode();
    for (int attempt = 0; attempt < 100; ++attempt) {
      tempName_ = HiddenName(place_.Folder.Get(), place_.Entry);
      tempPath_ = JoinPath(place_.FolderPath, tempName_);
      const int fd = WithSignalsHeld([&] {
        const int made = openat(place_.Folder.Get(), tempName_.c_str(),
                                O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (made >= 0) RegisterUnfinishedFile(tempPath_);
        return made;
      });
      if (fd >= 0) {
        fd_ = HostFd(fd);
        return 0;
      }
      tempName_.clear();
      if (errno != EEXIST) return errno;
    }
    return EEXIST;
  }

  long Read(unsigned char*, size_t, int& error) override {
    error = EBADF;
    return -1;
  }
  long Write(const unsigned char* from, size_t count, int& error) override {
    return Transfer([&] { return write(fd_.Get(), from, count); }, error);
  }

  uint16_t Finish(int& error) override {
    NoteMappedListing({});
    uint16_t status = IoOk;
    if (place_.What == ListingPlace::InPlace) {
      if (close(fd_.Release()) != 0) {
        error = errno;
        status = IoWriteError;
      }
      return status;
    }
    error = CheckSize();
    if (!error) {
      SetFinalAttributes();
      error = PutInPlace();
    }
    if (error) status = error == ReasonListingCut ? IoWriteError : StatusOfErrno(error);
    if (error) Abandon();
    return status;
  }

  void Abandon() override {
    NoteMappedListing({});
    fd_ = HostFd();
    ForgetTemporaryName();
  }

  int Descriptor() const override { return fd_.Get(); }

  int Resize(uint64_t size) override {
    if (const int error = CheckSize()) return error;
    while (ftruncate(fd_.Get(), static_cast<off_t>(size)) != 0)
      if (errno != EINTR) return errno;
    // Emptied, the listing is written in order again, its size its own.
    sized_ = size > 0 ? static_cast<int64_t>(size) : -1;
    return 0;
  }

  // Written in order only: never sized or mapped (a descriptor of this
  // process may hold the user's earlier lines).
  bool InPlace() const override { return place_.What == ListingPlace::InPlace; }

 private:
  int OpenInPlace() {
    if (place_.OwnDescriptor >= 0) {
      // Written where the descriptor writes: at its offset, appending if it
      // appends (a shell's ">>").
      fd_ = HostFd(fcntl(place_.OwnDescriptor, F_DUPFD_CLOEXEC, 3));
      return fd_.Get() < 0 ? errno : 0;
    }
    fd_ = HostFd(openat(place_.NamedFolder.Get(), place_.NamedEntry.c_str(),
                        O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (fd_.Get() < 0) return errno;
    struct stat st;
    if (fstat(fd_.Get(), &st) != 0) return errno;
    // Not what the name led to a moment ago: swapped meanwhile.
    if (IdentityOf(st) != IdentityOf(place_.File)) return ReasonListingChanged;
    return 0;
  }

  // A listing that was sized is still the size it was given: else another
  // process cut it short, and what it holds is not the listing.
  int CheckSize() const {
    if (sized_ < 0) return 0;
    struct stat st;
    if (fstat(fd_.Get(), &st) != 0) return errno;
    return st.st_size == sized_ ? 0 : ReasonListingCut;
  }

  void SetFinalAttributes() {
    const int fd = fd_.Get();
    if (place_.What != ListingPlace::Regular) {
      fchmod(fd, newMode_);
      return;
    }
    const struct stat& old = place_.File;
    // The owner and group kept where the process may (root); a group of
    // the user's own otherwise.
    if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), old.st_gid))
      errno = 0;
    HostFd from(openat(place_.Folder.Get(), place_.Entry.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st;
    if (from.Get() >= 0 && fstat(from.Get(), &st) == 0 && IdentityOf(st) == IdentityOf(old))
      CopyExtendedAttributes(from.Get(), fd);
    mode_t mode = old.st_mode & 0777;
    if (old.st_uid != geteuid()) mode &= ~static_cast<mode_t>(S_IWGRP | S_IWOTH);
    fchmod(fd, mode);
  }

  // What stands at the listing's name now is what the listing may replace:
  // nothing for a new listing; for a replaced one, the very file found when
  // the listing was begun, still writable and not the source.
  int CheckEntry(bool& present) const {
    struct stat now;
    present = fstatat(place_.Folder.Get(), place_.Entry.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    if (!present) return errno == ENOENT ? 0 : errno;
    if (place_.What == ListingPlace::NoFile) return ReasonListingChanged;
    if (!S_ISREG(now.st_mode) || IdentityOf(now) != IdentityOf(place_.File))
      return ReasonListingChanged;
    if (expect_.Source != FileIdentity{} && IdentityOf(now) == expect_.Source)
      return ReasonListingChanged;
    if ((now.st_mode & 0222) == 0) return EACCES;
    return 0;
  }

  // Gives the complete listing its name. A new listing never replaces what
  // appeared meanwhile; a replaced one replaces only the file checked.
  int PutInPlace() {
    const int folder = place_.Folder.Get();
    bool present = false;
    if (const int error = CheckEntry(present)) return error;
    if (!present && place_.What == ListingPlace::Regular) return ReasonListingChanged;
    if (tempName_.empty()) {
      // The nameless file: linked under its name, or under a hidden name
      // first when it replaces a file.
      if (!present) return LinkNameless(place_.Entry);
      for (int attempt = 0; attempt < 100 && tempName_.empty(); ++attempt) {
        std::string name = HiddenName(folder, place_.Entry);
        const std::string path = JoinPath(place_.FolderPath, name);
        const int error = WithSignalsHeld([&] {
          const int linked = LinkNameless(name);
          if (linked == 0) RegisterUnfinishedFile(path);
          return linked;
        });
        if (error == 0) {
          tempName_ = std::move(name);
          tempPath_ = path;
        } else if (error != EEXIST) {
          return error;
        }
      }
      if (tempName_.empty()) return EEXIST;
      if (const int error = CheckEntry(present)) return error;
    }
    if (place_.What == ListingPlace::Regular) {
      if (renameat(folder, tempName_.c_str(), folder, place_.Entry.c_str()) != 0) return errno;
    } else if (renameat2(folder, tempName_.c_str(), folder, place_.Entry.c_str(),
                         RENAME_NOREPLACE) != 0) {
      if (errno != EINVAL && errno != ENOSYS) return errno == EEXIST ? ReasonListingChanged : errno;
      // A file system without the flag: a link fails as well when the name is taken.
      if (linkat(folder, tempName_.c_str(), folder, place_.Entry.c_str(), 0) != 0)
        return errno == EEXIST ? ReasonListingChanged : errno;
      unlinkat(folder, tempName_.c_str(), 0);
    }
    ForgetUnfinishedFile(tempPath_);
    tempName_.clear();
    tempPath_.clear();
    return 0;
  }

  // Links the nameless file as `name` in the listing's folder; a name taken
  // already is never replaced (EEXIST).
  int LinkNameless(const std::string& name) const {
    const std::string self = ProcSelfFd(fd_.Get());
    if (linkat(AT_FDCWD, self.c_str(), place_.Folder.Get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return 0;
    if (errno != ENOENT)
      return errno == EEXIST && name == place_.Entry ? ReasonListingChanged : errno;
    // No /proc: the descriptor itself, which needs the right to read any file.
    if (linkat(fd_.Get(), "", place_.Folder.Get(), name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    return errno == EEXIST && name == place_.Entry ? ReasonListingChanged : errno;
  }

  void ForgetTemporaryName() {
    if (tempName_.empty()) return;
    unlinkat(place_.Folder.Get(), tempName_.c_str(), 0);
    ForgetUnfinishedFile(tempPath_);
    tempName_.clear();
    tempPath_.clear();
  }

  ListingPlace place_;
  ListingExpectation expect_;
  HostFd fd_;
  std::string tempName_;  // the hidden name of the new file, while it has one
  std::string tempPath_;  // the same as a path, for the ends of the process
  mode_t newMode_ = 0644;
  int64_t sized_ = -1;  // the size the listing was given last, if it was
};

void OpenHostRead(TextFile& f) {
  const std::string hostPath = HostPathOf(f.Name);
  HostFd fd(open(hostPath.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st;
  if (fd.Get() < 0 || fstat(fd.Get(), &st) != 0) {
    SetTextFailure(f, StatusOfErrno(errno), errno);
    return;
  }
  if (S_ISDIR(st.st_mode)) {
    SetTextFailure(f, IoAccessDenied, EISDIR);
    return;
  }
  posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  f.Backend = std::make_unique<HostSource>(fd.Release());
}

// Whether `place` may take the listing as `expect` says; 0, or the reason.
int Permitted(const ListingPlace& place, const ListingExpectation& expect) {
  if (place.What == ListingPlace::NoFile) return 0;  // a file gone meanwhile is nothing lost
  const FileIdentity found = IdentityOf(place.File);
  if (expect.Source != FileIdentity{} && found == expect.Source) return ReasonListingChanged;
  if (expect.What == ListingExpectation::NoFile) return ReasonListingChanged;
  if (expect.What == ListingExpectation::ThisFile && found != expect.File)
    return ReasonListingChanged;
  return 0;
}

void CreateHost(TextFile& f, const ListingExpectation& expect) {
  ListingPlace place = LocateListing(HostPathOf(f.Name));
  int error = place.Error ? place.Error : Permitted(place, expect);
  if (error) {
    SetTextFailure(f, StatusOfErrno(error), error);
    return;
  }
  auto listing = std::make_unique<HostListing>(std::move(place), expect);
  if ((error = listing->Open()) != 0) {
    SetTextFailure(f, StatusOfErrno(error), error);
    return;
  }
  f.Backend = std::move(listing);
}

class HostFileSystem final : public TextFileSystem {
 public:
  void OpenRead(TextFile& f) override { OpenHostRead(f); }
  void Create(TextFile& f, const ListingExpectation& expect) override { CreateHost(f, expect); }
};

}  // namespace

TextFileSystem& HostTextFiles() {
  static HostFileSystem files;
  return files;
}

}  // namespace Console
