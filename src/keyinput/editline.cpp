#include "keyinput/getinp.h"

namespace QWgetinp {

std::string EditLine(uint8_t, uint8_t, uint8_t width, uint8_t, const std::string& initial, KeySet) {
  // The editor is not here yet: the edit ends at once, as with Escape.
  EditLastKey = KeyEscape;
  return initial.substr(0, width);
}

}  // namespace QWgetinp
