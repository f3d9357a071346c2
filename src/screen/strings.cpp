/*
 * Upper-cases, pads and splits texts and formats numbers, with no state kept between calls.
 */
#include "screen/strings.h"

#include "pc/fault.h"

namespace QWcrt {

void StrUpper(char* text, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 32);
}

void StrUpper(std::string& text) {
  StrUpper(text.data(), text.size());
}

std::string FillChars(uint8_t width, uint8_t used, char fill) {
  // Tested before the subtraction, as a negative difference would become a huge size_t count.
  if (used > width) Pc::RunError(201, "FillChars");
  return std::string(width - used, fill);
}

std::string AfterLast(char c, std::string_view text) {
  const size_t p = text.rfind(c);
  // Without a match p is npos, and p + 1 would wrap to 0 and return the whole text.
  return p == std::string_view::npos ? std::string() : std::string(text.substr(p + 1));
}

std::string BeforeLast(char c, std::string_view text) {
  const size_t p = text.rfind(c);
  return p == std::string_view::npos ? std::string() : std::string(text.substr(0, p));
}

std::string NumText(int64_t value, uint8_t width) {
  std::string digits = std::to_string(value);
  const size_t field = width > 20 ? 20 : width;
  // The comparison keeps the unsigned subtraction from wrapping.
  if (digits.size() < field) digits.insert(0, field - digits.size(), ' ');
  return digits;
}

}  // namespace QWcrt
