// A test program for the terminal harness: writes twelve teletype lines,
// draws with PutText, FillRect and PaintRect in several colours (code page
// 865 box drawing, pad dots, Nordic letters, PC glyphs for control codes),
// then shows cursor style 2 and style 3, each until a key is typed, and
// ends. The drawing lies on rows 14 to 24, all of which the twelve lines have
// brought onto the terminal.
#include "console/con.h"
#include "console/keyboard.h"
#include "console/process.h"
#include "screen/crt.h"

using namespace QWcrt;

namespace {

void Draw() {
  const uint8_t box = MakeAttr(1, 15);  // white on blue
  FillRect(12, 14, 31, 18, box, ' ');
  PutText(12, 14, box, "\xC9" + std::string(18, '\xCD') + "\xBB");  // ╔═...═╗
  PutText(12, 18, box, "\xC8" + std::string(18, '\xCD') + "\xBC");  // ╚═...═╝
  for (uint8_t row = 15; row <= 17; ++row) {
    PutText(12, row, box, "\xBA");  // ║
    PutText(31, row, box, "\xBA");
  }
  PutText(14, 15, MakeAttr(1, 14),
          "Bl\x86"
          "b\x91r \x9B \x92\x9D\x8F");               // Blåbær ø ÆØÅ
  FillRect(14, 16, 29, 16, MakeAttr(1, 7), '\xFA');  // pad dots
  PutText(14, 17, box, "paint");
  PaintRect(14, 17, 18, 17, MakeAttr(4, 14));  // yellow on red, the text stays
  PutText(40, 20, MakeAttr(0, 10), "green");
  PutText(79, 21, 0x07, "wrap");  // columns 79 and 80, then 1 and 2 of row 22
  PutText(40, 23, MakeAttr(0, 16 + 12), "blink");
  PutText(60, 24, MakeAttr(0, 15), "\x01\x02\x03");  // ☺☻♥
}

}  // namespace

int main() {
  Console::InstallProcessHandlers();
  StartUp();
  for (int line = 1; line <= 12; ++line) {
    Console::ConWrite("line ");
    Console::ConWrite(line);
    Console::ConEndLine();
  }
  Draw();
  SetCursorStyle(2);
  Console::ConWrite("style 2 ");  // shows the drawing and the cursor first
  Console::TakeKey();
  SetCursorStyle(3);
  Console::ConWrite("style 3 ");
  Console::TakeKey();
  Console::ConEndLine();
  Console::EndProcess(0);
}
