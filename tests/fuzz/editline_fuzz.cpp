// The line editor on random key streams: whatever is typed, the text never
// grows beyond the field, the cursor stays within the field (or just behind
// it), and no cell outside the field and its brackets is touched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "console/con.h"
#include "console/display.h"
#include "console/keyboard.h"
#include "console/sound.h"
#include "fuzz_support.h"
#include "keyinput/getinp.h"
#include "pc/memory.h"
#include "pc/timer.h"
#include "screen/crt.h"

namespace {

using FuzzSupport::Check;
using FuzzSupport::NoDisplay;

bool started = false;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  if (!started) {
    Console::StartConsoleOn(std::make_unique<NoDisplay>());
    Pc::SetWaitHandler([](uint16_t) {});
    QWcrt::StartUp();
    QWgetinp::StartUp();
    started = true;
  }
  // Options, field, start position and the length of the initial text from
  // the first bytes; the rest are the keys, as the BIOS queue holds them.
  QWgetinp::EditOptions = data[0];
  const uint8_t width = static_cast<uint8_t>(1 + data[1] % 70);
  const uint8_t column = static_cast<uint8_t>(2 + data[2] % (79 - width));
  const uint8_t row = static_cast<uint8_t>(1 + data[3] % 25);
  const uint8_t position = data[4];
  const size_t initialLength = std::min<size_t>(data[5], size - 6);
  const std::string initial(reinterpret_cast<const char*>(data + 6), initialLength);
  std::string keys(reinterpret_cast<const char*>(data + 6 + initialLength),
                   size - 6 - initialLength);
  // Whatever came before, these end the edit: a scan code for a pending 0
  // (or word left), a character, Escape.
  keys += "\x01x\x1b";
  Console::ScriptKeyboard(keys);

  uint8_t* screen = Pc::MemoryAt(QWcrt::ScreenSeg, 0);
  std::memset(screen, 0x55, 4000);
  QWgetinp::KeySet allowed;
  for (int c = 32; c < 256; ++c) allowed.set(static_cast<size_t>(c));
  const std::string text = QWgetinp::EditLine(column, row, width, position, initial, allowed);

  Check(text.size() <= width);
  Check(Console::CursorRow() == row);
  Check(Console::CursorColumn() >= column && Console::CursorColumn() <= column + width);
  for (int cell = 0; cell < 2000; ++cell) {
    const int c = cell % 80 + 1, r = cell / 80 + 1;
    const bool field = r == row && c >= column - 1 && c <= column + width;
    if (!field) Check(screen[cell * 2] == 0x55 && screen[cell * 2 + 1] == 0x55);
  }
  return 0;
}
