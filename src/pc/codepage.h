// Code page 865 (Nordic), the PC's character set, and its conversion to and
// from the host's UTF-8. Cells and console text hold code-page bytes; the host
// sees UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Cp865ToUnicode: the Unicode character of every code-page byte. 00h-1Fh and
// 7Fh are the PC's glyphs (smiley, card suits, arrows, house), never control
// characters.
#include "pc/cp865_table.h"

namespace Pc {

// The code-page byte (80h to FFh) of the Unicode character `c`, or 0 when
// the code page's upper half lacks it. The glyphs of 00h-1Fh and 7Fh never
// come back as their bytes: typed or in a name, those are control codes.
uint8_t PcCharOf(char32_t c);

// Appends the UTF-8 form of one code-page byte.
void AppendUtf8(std::string& out, unsigned char pcChar);

// Host text entering the PC: the code-page form when `utf8` is UTF-8 (each
// character in its shortest form) and every character has a code-page form,
// else the bytes unchanged.
std::string HostToPc(std::string_view utf8);

// The UTF-8 form of each byte of `pcText`; bytes below 80h are kept. The
// inverse of HostToPc's conversion: PcToUtf8(HostToPc(t)) == t for every t
// that HostToPc converts.
std::string PcToUtf8(std::string_view pcText);

// PC text leaving for the host's eyes (plain console output): PcToUtf8,
// except for text that looks as if it came in unchanged because it has no
// code-page form (valid UTF-8 holding a character the code page lacks),
// which goes back out as it came. Either way the control bytes (00h-1Fh,
// 7Fh) are their glyphs: what is shown never holds a raw control byte.
// File names do not use it: their way out is the host name mapping of
// console/files.h.
std::string PcToHost(std::string_view pcText);

}  // namespace Pc
