// Where a listing goes on the host, found through the kernel alone: the
// folder is opened once and every later step is taken relative to it; a
// symbolic link is followed only by the kernel's own open, so its
// protections apply; nothing is resolved by hand. Shared by the probes
// (files-posix.cpp) and the listing's creation (textfile-posix.cpp).
//
// In a sticky folder that everyone may write (/tmp), a symbolic link owned
// by someone other than this process's user or the folder's owner is never
// followed, whatever the system's fs.protected_symlinks setting: another
// user there could point it at any file.
#pragma once

#include <sys/stat.h>

#include <string>

#include "console/identity.h"

namespace Console {

// A descriptor that closes itself.
class HostFd {
 public:
  HostFd() = default;
  explicit HostFd(int fd) : fd_(fd) {}
  HostFd(HostFd&& other) noexcept : fd_(other.Release()) {}
  HostFd& operator=(HostFd&& other) noexcept;
  HostFd(const HostFd&) = delete;
  HostFd& operator=(const HostFd&) = delete;
  ~HostFd();
  int Get() const { return fd_; }
  int Release();

 private:
  int fd_ = -1;
};

struct ListingPlace {
  enum Kind {
    NoFile,   // no entry of the name: a new listing
    Regular,  // a regular file, replaced by a complete new one
    InPlace,  // a character device, a FIFO or a descriptor of this process: written in place
  };
  Kind What = NoFile;
  int Error = 0;  // errno when there is no place for the listing at all
  // The folder of the entry the listing takes and the entry's name there:
  // for a symbolic link, the folder and entry of the file it leads to.
  HostFd Folder;
  std::string FolderPath;  // its path: where the temporary listing's name is removed from
  std::string Entry;
  // The entry as named (a link's own folder and name), for reopening a file
  // written in place through the kernel again.
  HostFd NamedFolder;
  std::string NamedEntry;
  int OwnDescriptor = -1;  // InPlace: this process's descriptor that is the file, or -1
  struct stat File {};     // the file the name leads to (links followed)
};

// The place of the listing `hostPath`. A folder, a block device, a socket,
// a dangling link and a forbidden link (above) have none (Error set).
ListingPlace LocateListing(const std::string& hostPath);

FileIdentity IdentityOf(const struct stat& st);

// "/proc/self/fd/N": the kernel's own name of this process's descriptor.
std::string ProcSelfFd(int fd);
// `folder` "/" `entry`.
std::string JoinPath(const std::string& folder, const std::string& entry);

}  // namespace Console
