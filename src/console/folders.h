// Folders of the host file system as the command line reaches them: whether
// a DOS name is a folder, and the files a folder holds (for wildcard
// specifications).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Console {

// True when the DOS name (console/files.h maps it) is an existing folder, or
// a symbolic link to one.
bool IsFolder(std::string_view dosName);

// The files of the folder `dosFolder` (empty: the working folder): the
// names of its entries that are regular files or links to them, in the code
// page where they have a form (as command-line words enter), unsorted. The
// folder is opened once and its entries examined through it. False, with
// the host's errno in `error`, when the folder cannot be read.
bool FolderFiles(std::string_view dosFolder, std::vector<std::string>& names, int& error);

}  // namespace Console
