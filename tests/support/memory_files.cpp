/*
 * Backs the console's text files with strings in a map. Opening a file attaches a backend that
 * refers to the MemoryFiles and remembers the name. Reads look the text up in the map on each
 * call, while writes gather in the backend and reach the map only in Finish. Backends that write
 * all draw on the one roomLeft, and the MemoryFiles must outlive its backends.
 */
#include "support/memory_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "console/files.h"

namespace QrfTest {
namespace {

class MemoryText final : public Console::TextBackend {
 public:
  MemoryText(MemoryFiles& files, std::string name, bool writing)
      : files_(files), name_(std::move(name)), writing_(writing) {}

  long Read(unsigned char* into, size_t count, int&) override {
    const auto found = files_.texts.find(name_);
    if (found == files_.texts.end() || next_ >= found->second.size()) return 0;
    const size_t n = std::min(count, found->second.size() - next_);
    std::memcpy(into, found->second.data() + next_, n);
    next_ += n;
    return static_cast<long>(n);
  }

  long Write(const unsigned char* from, size_t count, int&) override {
    // With 10 bytes of room and 25 asked for, 10 are taken and 10 is returned, so a full disk
    // shows as a short count.
    const size_t room = static_cast<size_t>(std::min<uint64_t>(files_.roomLeft, count));
    written_.append(reinterpret_cast<const char*>(from), room);
    files_.roomLeft -= room;
    return static_cast<long>(room);
  }

  uint16_t Finish(int&) override {
    if (writing_) files_.texts[name_] = std::move(written_);
    return Console::IoOk;
  }

  // The map is untouched until Finish, so a text stored earlier under this name survives.
  void Abandon() override {}
  int Descriptor() const override { return -1; }

 private:
  MemoryFiles& files_;
  std::string name_;
  bool writing_;
  size_t next_ = 0;      // reading: the next byte
  std::string written_;  // writing: what was written
};

}  // namespace

void MemoryFiles::OpenRead(Console::TextFile& f) {
  if (texts.find(f.Name) == texts.end()) {
    Console::SetTextFailure(f, Console::IoFileNotFound, ENOENT);
    return;
  }
  f.Backend = std::make_unique<MemoryText>(*this, f.Name, false);
}

void MemoryFiles::Create(Console::TextFile& f, const Console::ListingExpectation&) {
  f.Backend = std::make_unique<MemoryText>(*this, f.Name, true);
}

void UseMemoryFiles(MemoryFiles* files) {
  Console::UseTextFiles(files);
}

}  // namespace QrfTest
