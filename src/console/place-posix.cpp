#include "console/place-posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace Console {

HostFd& HostFd::operator=(HostFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

HostFd::~HostFd() {
  if (fd_ >= 0) close(fd_);
}

int HostFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

std::string ProcSelfFd(int fd) {
  std::string path = "/proc/self/fd/";
  path.append(std::to_string(fd));
  return path;
}

std::string JoinPath(const std::string& folder, const std::string& entry) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path.push_back('/');
  path.append(entry);
  return path;
}

namespace {

struct PathParts {
  std::string folder, entry;
};

PathParts Split(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string(1, '.'), path};
  return {path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1)};
}

// The rule fs.protected_symlinks enforces where it is on: in a sticky
// folder that others may write, a link is followed only when it belongs to
// the one who follows it or to the folder's owner.
bool LinkForbidden(const struct stat& folder, const struct stat& link) {
  const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  return shared && link.st_uid != geteuid() && link.st_uid != folder.st_uid;
}

// The standard descriptor of this process that is the file `st`, or -1.
int OwnDescriptorOf(const struct stat& st) {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    struct stat own;
    if (fstat(fd, &own) == 0 && own.st_dev == st.st_dev && own.st_ino == st.st_ino) return fd;
  }
  return -1;
}

ListingPlace Failed(ListingPlace place, int error) {
  place.Error = error;
  return place;
}

}  // namespace

ListingPlace LocateListing(const std::string& hostPath) {
  ListingPlace place;
  const auto [folderPath, entry] = Split(hostPath);
  if (entry.empty() || entry == "." || entry == "..") return Failed(std::move(place), EISDIR);
  HostFd folder(open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.Get() < 0) return Failed(std::move(place), errno);
  struct stat named;
  if (fstatat(folder.Get(), entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return Failed(std::move(place), errno);
    place.What = ListingPlace::NoFile;
    place.Folder = std::move(folder);
    place.FolderPath = folderPath;
    place.Entry = entry;
    return place;
  }
  place.File = named;
  HostFd followed;
  if (S_ISLNK(named.st_mode)) {
    struct stat folderStat;
    if (fstat(folder.Get(), &folderStat) != 0) return Failed(std::move(place), errno);
    if (LinkForbidden(folderStat, named)) return Failed(std::move(place), EACCES);
    // Followed by the kernel: its own protections apply.
    followed = HostFd(openat(folder.Get(), entry.c_str(), O_PATH | O_CLOEXEC));
    if (followed.Get() < 0 || fstat(followed.Get(), &place.File) != 0)
      return Failed(std::move(place), errno == ENOENT ? EEXIST : errno);
  }
  const mode_t type = place.File.st_mode & S_IFMT;
  if (type == S_IFDIR) return Failed(std::move(place), EISDIR);
  if (type != S_IFREG && type != S_IFCHR && type != S_IFIFO)
    return Failed(std::move(place), EACCES);
  // A name that leads through a link to a descriptor of this process
  // (/dev/stdout, /proc/self/fd/1) is that descriptor.
  place.OwnDescriptor = type == S_IFREG && followed.Get() >= 0 ? OwnDescriptorOf(place.File) : -1;
  if (type != S_IFREG || place.OwnDescriptor >= 0) {
    place.What = ListingPlace::InPlace;
    place.NamedFolder = std::move(folder);
    place.NamedEntry = entry;
    return place;
  }
  place.What = ListingPlace::Regular;
  if (followed.Get() < 0) {
    place.Folder = std::move(folder);
    place.FolderPath = folderPath;
    place.Entry = entry;
    return place;
  }
  // The folder and entry of the file the link leads to: the kernel's name
  // for the descriptor, taken only once the entry found there is checked to
  // be that very file.
  char target[PATH_MAX];
  const std::string self = ProcSelfFd(followed.Get());
  const ssize_t length = readlink(self.c_str(), target, sizeof target - 1);
  if (length <= 0 || target[0] != '/') return Failed(std::move(place), EACCES);
  target[length] = 0;
  PathParts parts = Split(target);
  place.FolderPath = std::move(parts.folder);
  place.Entry = std::move(parts.entry);
  place.Folder = HostFd(open(place.FolderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat there;
  if (place.Folder.Get() < 0 ||
      fstatat(place.Folder.Get(), place.Entry.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(there.st_mode) || IdentityOf(there) != IdentityOf(place.File))
    return Failed(std::move(place), EACCES);
  place.NamedFolder = std::move(folder);
  place.NamedEntry = entry;
  return place;
}

}  // namespace Console
