// Code page 865 (Nordic), the PC's character set, and its conversion to and
// from the host's UTF-8. Cells and console text hold code-page bytes; the host
// sees UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace Pc {

// The Unicode character of every code-page byte. 00h-1Fh and 7Fh are the PC's
// glyphs (smiley, card suits, arrows, house), never control characters.
extern const char16_t Cp865ToUnicode[256];

// Appends the UTF-8 form of one code-page byte.
void AppendUtf8(std::string& out, unsigned char pcChar);

// Host text entering the PC: the code-page form when every character of
// `utf8` has one, else the bytes unchanged.
std::string HostToPc(std::string_view utf8);

// PC text leaving for the host (file names, plain console output): the UTF-8
// form of each byte, except for text that came in unchanged because it has no
// code-page form, which goes back out as it came. Bytes below 80h are kept.
std::string PcToHost(std::string_view pcText);

}  // namespace Pc
