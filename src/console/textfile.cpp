// The portable part of the text files: skipping to the next line, and
// writing text and numbers through the buffer.
#include "console/textfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "console/files.h"

namespace Console {
namespace {

MemoryFiles*& InUse() {
  static MemoryFiles* files = nullptr;
  return files;
}

}  // namespace

void UseMemoryFiles(MemoryFiles* files) {
  InUse() = files;
}

bool MemoryFilesInUse() {
  return InUse() != nullptr;
}

uint16_t MemoryOpenRead(TextFile& f, std::string_view name) {
  f = TextFile{};
  f.Name = std::string(name);
  const auto found = InUse()->texts.find(name);
  if (found == InUse()->texts.end()) {
    f.Status = IoFileNotFound;
    f.HostError = ENOENT;
    return f.Status;
  }
  f.Memory = InUse();
  f.Buffer.reset(new unsigned char[TextBufferSize + TextBufferSlack]());
  return IoOk;
}

uint16_t MemoryCreate(TextFile& f, std::string_view name) {
  f = TextFile{};
  f.Writing = true;
  f.Name = std::string(name);
  f.Memory = InUse();
  f.Buffer.reset(new unsigned char[TextBufferSize + TextBufferSlack]);
  return IoOk;
}

bool MemoryFill(TextFile& f) {
  if (f.PhysicalEnd || f.Status || f.Writing) return false;
  const auto found = f.Memory->texts.find(f.Name);
  f.Pos = f.End = 0;
  if (found == f.Memory->texts.end() || f.MemoryPos >= found->second.size()) {
    f.PhysicalEnd = true;
    return false;
  }
  const std::string& text = found->second;
  f.End = std::min(TextBufferSize, text.size() - f.MemoryPos);
  std::memcpy(f.Buffer.get(), text.data() + f.MemoryPos, f.End);
  f.MemoryPos += f.End;
  f.Buffer[f.End] = 13;  // the line end behind the span
  return true;
}

void MemoryFlush(TextFile& f) {
  if (!f.Status) {
    const size_t room = static_cast<size_t>(std::min<uint64_t>(f.Memory->roomLeft, f.Pos));
    f.MemoryText.append(reinterpret_cast<const char*>(f.Buffer.get()), room);
    f.Memory->roomLeft -= room;
    if (room < f.Pos) {
      f.Status = IoWriteError;
      f.HostError = ENOSPC;
    }
  }
  f.Pos = 0;
}

uint16_t MemoryClose(TextFile& f) {
  if (f.Writing) {
    f.FlushBuffer();
    if (!f.Status) f.Memory->texts[f.Name] = std::move(f.MemoryText);
  }
  f.Memory = nullptr;
  return f.Status;
}

void MemoryDiscard(TextFile& f) {
  f.Memory = nullptr;
}

void TextSkipLine(TextFile& f) {
  while (!TextAtEol(f)) ++f.Pos;
  if (!TextHasByte(f)) return;
  const unsigned char c = f.Buffer[f.Pos];
  if (c == 10) {
    ++f.Pos;
  } else if (c == 13) {
    ++f.Pos;
    // A line feed right behind a carriage return belongs to the line end.
    if (TextHasByte(f) && f.Buffer[f.Pos] == 10) ++f.Pos;
  }
}

const char DigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

namespace {

size_t DigitCount(uint32_t v) {
  return v < 10           ? 1
         : v < 100        ? 2
         : v < 1000       ? 3
         : v < 10000      ? 4
         : v < 100000     ? 5
         : v < 1000000    ? 6
         : v < 10000000   ? 7
         : v < 100000000  ? 8
         : v < 1000000000 ? 9
                          : 10;
}

}  // namespace

size_t FormatNumber(unsigned char* out, unsigned long long value, unsigned width) {
  if (value > 0xFFFFFFFFull) {
    const std::string digits = std::to_string(value);
    const size_t pad = width > digits.size() ? width - digits.size() : 0;
    std::memset(out, ' ', pad);
    std::memcpy(out + pad, digits.data(), digits.size());
    return pad + digits.size();
  }
  const auto v = static_cast<uint32_t>(value);
  const size_t digits = DigitCount(v);
  const size_t total = width > digits ? width : digits;
  // Blanks first, eight at a time (out has room for max(width, 24) bytes),
  // then the digits from the right, two at a time.
  if (total <= 24) {
    const uint64_t blanks = 0x2020202020202020ull;
    std::memcpy(out, &blanks, 8);
    std::memcpy(out + 8, &blanks, 8);
    std::memcpy(out + 16, &blanks, 8);
  } else {
    std::memset(out, ' ', total);
  }
  PutDigitsBefore(out + total, v);
  return total;
}

void TextWrite(TextFile& f, std::string_view text, unsigned width) {
  for (size_t pad = width > text.size() ? width - text.size() : 0; pad > 0;) {
    const size_t chunk = std::min(pad, TextBufferSize);
    std::memset(TextReserve(f, chunk), ' ', chunk);
    TextCommit(f, chunk);
    pad -= chunk;
  }
  while (!text.empty()) {
    const size_t chunk = std::min(text.size(), TextBufferSize);
    std::memcpy(TextReserve(f, chunk), text.data(), chunk);
    TextCommit(f, chunk);
    text.remove_prefix(chunk);
  }
}

void TextWriteNumber(TextFile& f, unsigned long long value, unsigned width) {
  if (width > 64) {
    TextWrite(f, std::to_string(value), width);
    return;
  }
  TextCommit(f, FormatNumber(TextReserve(f, 64), value, width));
}

}  // namespace Console
