#include "pc/codepage.h"

#include <algorithm>
#include <array>

namespace Pc {
namespace {

struct UnicodeEntry {
  char16_t unicode;
  uint8_t pcChar;
};

// The code page's upper half in the order of its Unicode characters, for the
// way in: built when the program is compiled.
constexpr std::array<UnicodeEntry, 128> ByUnicode = [] {
  std::array<UnicodeEntry, 128> entries{};
  for (int b = 0x80; b < 0x100; ++b)
    entries[b - 0x80] = {Cp865ToUnicode[b], static_cast<uint8_t>(b)};
  std::sort(entries.begin(), entries.end(),
            [](UnicodeEntry x, UnicodeEntry y) { return x.unicode < y.unicode; });
  return entries;
}();
static_assert(std::adjacent_find(ByUnicode.begin(), ByUnicode.end(),
                                 [](UnicodeEntry x, UnicodeEntry y) {
                                   return x.unicode == y.unicode;
                                 }) == ByUnicode.end(),
              "each character of the upper half has one byte");

void AppendCodePoint(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes the UTF-8 character at text[i], advancing i; -1 for a malformed
// one. Only the shortest form of a character counts, and never a surrogate:
// each character has one spelling, so that text converted to the code page
// and back is the text it was.
int32_t DecodeUtf8(std::string_view text, size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  int length = lead < 0x80           ? 1
               : (lead >> 5) == 0x6  ? 2
               : (lead >> 4) == 0xE  ? 3
               : (lead >> 3) == 0x1E ? 4
                                     : 0;
  if (length == 0 || i + length > text.size()) return -1;
  int32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return -1;
    c = (c << 6) | (next & 0x3F);
  }
  static constexpr int32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < Least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
  i += length;
  return c;
}

// True when `text` is valid UTF-8 holding a character with no code-page form:
// such text entered the PC unchanged.
bool IsForeignUtf8(std::string_view text) {
  bool foreign = false;
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const int32_t c = DecodeUtf8(text, i);
    if (c < 0) return false;
    if (PcCharOf(static_cast<char32_t>(c)) == 0) foreign = true;
  }
  return foreign;
}

}  // namespace

uint8_t PcCharOf(char32_t c) {
  const auto entry = std::lower_bound(
      ByUnicode.begin(), ByUnicode.end(), c,
      [](UnicodeEntry e, char32_t wanted) { return char32_t{e.unicode} < wanted; });
  return entry != ByUnicode.end() && entry->unicode == c ? entry->pcChar : 0;
}

void AppendUtf8(std::string& out, unsigned char pcChar) {
  AppendCodePoint(out, Cp865ToUnicode[pcChar]);
}

std::string HostToPc(std::string_view utf8) {
  std::string pc;
  pc.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      pc += utf8[i++];
      continue;
    }
    const int32_t c = DecodeUtf8(utf8, i);
    const uint8_t b = c < 0 ? 0 : PcCharOf(static_cast<char32_t>(c));
    if (b == 0) return std::string(utf8);
    pc += static_cast<char>(b);
  }
  return pc;
}

std::string PcToUtf8(std::string_view pcText) {
  std::string host;
  host.reserve(pcText.size());
  for (unsigned char c : pcText) {
    if (c < 0x80)
      host += static_cast<char>(c);
    else
      AppendUtf8(host, c);
  }
  return host;
}

std::string PcToHost(std::string_view pcText) {
  bool printableAscii = true;
  for (unsigned char c : pcText) printableAscii = printableAscii && c >= 0x20 && c < 0x7F;
  if (printableAscii) return std::string(pcText);
  // Bytes below 80h are the same in UTF-8 and the code page; of those, the
  // control bytes become their glyphs, so that no text shown ever carries
  // one (a name's ESC would start a control sequence on the terminal).
  const bool foreign = IsForeignUtf8(pcText);
  std::string host;
  host.reserve(pcText.size());
  for (unsigned char c : pcText) {
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && !foreign))
      AppendUtf8(host, c);
    else
      host += static_cast<char>(c);
  }
  return host;
}

}  // namespace Pc
