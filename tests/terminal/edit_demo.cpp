// A test program for the line editor on a terminal: sets a cursor shape,
// writes "Name: " and edits a field right behind it, then writes the text
// returned, the key that ended the edit and whether the text changed, and
// waits for one more key (with the shape of before the edit back) before it
// ends.
//
//   edit_demo [initial [options [width [shape]]]]
//
// initial: the text to edit ("" by default); options: EditOptions in hex
// (8D); width: the field's width (20); shape: the cursor shape word in hex
// in force before the edit (0007, a block on a colour adapter).
#include <cstdlib>
#include <string>

#include "console/con.h"
#include "console/process.h"
#include "dosinfo/dos.h"
#include "keyinput/getinp.h"
#include "mouse/mouse.h"
#include "screen/crt.h"

int main(int argc, char** argv) {
  Console::InstallProcessHandlers();
  QWcrt::StartUp();
  QWdos::StartUp();
  QWmouse::StartUp();
  QWgetinp::StartUp();

  const std::string initial = argc > 1 ? argv[1] : "";
  if (argc > 2) QWgetinp::EditOptions = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 16));
  const auto width = static_cast<uint8_t>(argc > 3 ? std::atoi(argv[3]) : 20);
  QWcrt::SetCursorShape(
      static_cast<uint16_t>(argc > 4 ? std::strtoul(argv[4], nullptr, 16) : 0x0007));

  // Printable ASCII and the Nordic letters.
  QWgetinp::KeySet allowed = QWgetinp::NationalLetters;
  for (int c = 32; c <= 126; ++c) allowed.set(static_cast<size_t>(c));

  Console::ConWrite("Name: ");
  const std::string text =
      QWgetinp::EditLine(Console::CursorColumn(), Console::CursorRow(), width, 1, initial, allowed);
  Console::ConEndLine();
  Console::ConWrite("Text: \"" + text + "\" key ");
  Console::ConWrite(QWgetinp::EditLastKey);
  Console::ConWrite(QWgetinp::EditChanged ? " changed" : " unchanged");
  Console::ConEndLine();
  Console::ConWrite("Press a key ");
  QWgetinp::KeySet any;
  any.set();
  any.reset(0);
  QWgetinp::GetKey(Console::CursorColumn(), Console::CursorRow(), any, false);
  Console::ConEndLine();
  Console::EndProcess(0);
}
