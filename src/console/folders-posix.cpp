/*
 * Maps a DOS name through HostPathOf, then asks the host about the result, following symbolic
 * links for folders and entries alike.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "console/files.h"
#include "console/folders.h"
#include "pc/codepage.h"

namespace Console {

bool IsFolder(std::string_view dosName) {
  struct stat st;
  return stat(HostPathOf(dosName).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FolderFiles(std::string_view dosFolder, std::vector<std::string>& names, int& error) {
  names.clear();
  const std::string path = dosFolder.empty() ? "." : HostPathOf(dosFolder);
  const int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    error = errno;
    return false;
  }
  DIR* d = fdopendir(folder);
  if (!d) {
    error = errno;
    // A failed fdopendir leaves the descriptor ours; after success closedir releases it.
    close(folder);
    return false;
  }
  // readdir returns null both at the end and on failure; only errno, cleared before each call,
  // tells them apart.
  errno = 0;
  while (dirent* entry = readdir(d)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // A dangling link fails here and is skipped without failing the listing.
    if (fstatat(folder, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode))
      names.push_back(Pc::HostToPc(name));
    errno = 0;
  }
  error = errno;
  closedir(d);
  return error == 0;
}

}  // namespace Console
