// Test seam: text files held in memory, by name, in place of the host's.
// While in use (UseMemoryFiles), TextOpenRead reads the text stored under
// its name (a name not stored is not found), TextCreate starts an empty text
// that TextClose stores under its name (TextDiscard drops it), and writing
// fails as on a full disk once `roomLeft` bytes have gone. Such files have
// no host descriptor: they are no regular files for the run in threads.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "console/textfile.h"

namespace QrfTest {

struct MemoryFiles final : Console::TextFileSystem {
  std::map<std::string, std::string, std::less<>> texts;
  uint64_t roomLeft = UINT64_MAX;

  void OpenRead(Console::TextFile& f) override;
  void Create(Console::TextFile& f, const Console::ListingExpectation& expect) override;
};

// `files` from now on; nullptr: the host's files again.
void UseMemoryFiles(MemoryFiles* files);

}  // namespace QrfTest
