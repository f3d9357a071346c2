// The host name mapping on arbitrary bytes: a name the shell passes as a
// word reaches the file system as the same bytes, whether it exists (it is
// found) or not (it is created under them), whatever the bytes are: UTF-8 in
// the code page, UTF-8 beyond it, malformed or overlong UTF-8, control bytes.
// The one change a missing name undergoes is DOS's: "FOO." is created as
// FOO.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/files.h"
#include "console/process.h"
#include "fuzz_support.h"

namespace {

using FuzzSupport::Check;

// One scratch folder for the whole run, removed at its end.
const std::string& Scratch() {
  static const std::string dir = [] {
    std::string pattern = "/tmp/qrf-fuzz-names-XXXXXX";
    Check(mkdtemp(pattern.data()) != nullptr);
    return pattern;
  }();
  static const bool removed = [] { return std::atexit([] { rmdir(Scratch().c_str()); }) == 0; }();
  (void)removed;
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);
  // One component of at most NAME_MAX bytes: no separator, no NUL, not a
  // folder of its own.
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return 0;
  if (name.find_first_of(std::string("/\\\0", 3)) != std::string::npos) return 0;
  const std::string word = Scratch() + "/" + name;
  Console::SetArguments(std::vector<std::string>{word});

  std::string created = word;
  if (name.size() > 1 && name.back() == '.' && name != "...") created.pop_back();
  Check(Console::HostPathOf(Console::ArgText(1)) == created);

  const int fd = open(word.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  Check(fd >= 0);
  close(fd);
  const std::string found = Console::HostPathOf(Console::ArgText(1));
  unlink(word.c_str());
  Check(found == word);
  return 0;
}
