// QWcrt: the video adapter as the library knows it. At start-up it asks the
// video BIOS for the mode and chooses the screen memory of the monochrome or
// the colour adapter; it composes text attribute bytes and sets and remembers
// the cursor shape, by raw shape word or by style number.
//
// Text attribute byte: bits 0 to 3 foreground colour (0 black, 1 blue,
// 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, 8 to 15 their
// bright forms), bits 4 to 6 background colour 0 to 7, bit 7 blink.
//
// Cursor shape word, as the video BIOS takes it: high byte the start scan
// line in bits 0 to 4, bit 5 set hides the cursor; low byte the end scan line.
#pragma once

#include <cstdint>

#include "pc/memory.h"

namespace QWcrt {

// The video mode the BIOS reported at start-up: 7 is the monochrome adapter,
// every other mode (text or graphics) counts as colour.
inline uint8_t VideoMode = 3;
// The segment of the text screen memory: B000h in mode 7, else B800h. The
// screen starts at offset 0 of it.
inline uint16_t ScreenSeg = Pc::ColourScreenSeg;
// The last shape word given to SetCursorShape.
inline uint16_t CursorShape = 0;

enum AdapterKind : uint8_t { Monochrome = 0, Colour = 1 };

constexpr int CursorStyleCount = 5;

// The shape word of each cursor style, by adapter kind. Style 2 is the line
// editor's insert mode, style 3 the normal cursor (start-up and overwrite
// mode); 4 is hidden. A colour cell has scan lines 0 to 7, a monochrome one
// 0 to 13.
inline constexpr uint16_t CursorShapes[2][CursorStyleCount] = {
    // Monochrome (mode 7)
    {0x0D01, 0x000D, 0x070C, 0x0B0C, 0x2607},
    // Colour (any other mode); style 2 ends on line 8, not 7
    {0x0701, 0x0007, 0x0508, 0x0607, 0x2607},
};

// Asks the video BIOS for the current mode (interrupt 10h, AH = 0Fh) and sets
// VideoMode from AL and ScreenSeg from it. Nothing else of the answer is used.
void DetectVideo();

// The attribute byte of background `background` and foreground `foreground`:
// the low three bits of the background become bits 4 to 6 (a bright
// background 8 to 15 becomes its plain form), the foreground mod 16 fills
// bits 0 to 3, and a foreground of 16 or more sets the blink bit.
uint8_t MakeAttr(uint8_t background, uint8_t foreground);

// CursorShape as remembered; the BIOS is not asked, so a shape set by other
// means is not seen.
uint16_t GetCursorShape();

// Remembers `shape` in CursorShape and sets it through the video BIOS
// (interrupt 10h, AH = 01h, CX = shape). The terminal shows it at the next
// sync of the screen.
void SetCursorShape(uint16_t shape);

// Sets the shape of style `style` (0 to 4) for the adapter kind of VideoMode
// through SetCursorShape. Any other style is a range violation that ends the
// run with run-time error 201.
void SetCursorStyle(int style);

}  // namespace QWcrt
