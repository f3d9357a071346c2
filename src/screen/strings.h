// The string helpers of QWcrt, shared by the cross-reference engine, file
// selection and the line editor. Texts are single-byte code-page characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace QWcrt {

// Upper-cases in place: a to z become A to Z, every other byte stays
// (national letters too); the length never changes.
void StrUpper(std::string& text);
// The same on a raw run of bytes.
void StrUpper(char* text, size_t length);

// width - used copies of `fill`. A `used` beyond `width` is a range
// violation: run-time error 201.
std::string FillChars(uint8_t width, uint8_t used, char fill);

// The characters behind / ahead of the last occurrence of `c`; the empty
// text when `c` does not occur (for both).
std::string AfterLast(char c, std::string_view text);
std::string BeforeLast(char c, std::string_view text);

// The decimal text of `value`, right-aligned in min(width, 20) characters;
// the digits are never cut.
std::string NumText(int64_t value, uint8_t width);

}  // namespace QWcrt
