// QWcrt: direct access to the text screen memory at ScreenSeg:0, 80 columns
// by 25 rows of two-byte cells (character, then attribute). The cell at
// column c, row r (both from 1) lies at byte offset ((r-1) * 80 + (c-1)) * 2.
//
// These operations bypass the console and the video BIOS: they do not move
// the cursor, do not look at the console's attribute, and neither check nor
// clip their arguments; the terminal shows what they wrote at the next sync
// of the screen. The caller keeps every cell touched inside the screen, left
// not beyond right and top not beyond bottom. Outside those limits the
// offsets wrap within the 64 KiB of the screen segment, as the PC's offset
// arithmetic does, and a rectangle with no columns or no rows touches nothing.
#pragma once

#include <cstdint>
#include <string_view>

namespace QWcrt {

constexpr int ScreenWidth = 80;
constexpr int ScreenHeight = 25;

// Writes the characters of `text`, each with `attr`, from (column, row) on.
// Past column 80 the text goes on at column 1 of the next row, as the memory
// runs on. An empty text changes nothing.
void PutText(uint8_t column, uint8_t row, uint8_t attr, std::string_view text);

// Every cell of the rectangle becomes `c` in `attr` (the attribute comes
// before the character, although a cell holds the character first).
void FillRect(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t attr, char c);

// Every attribute byte of the rectangle becomes `attr`; the characters stay.
void PaintRect(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t attr);

// Copies the rectangle's cells into `buffer`: row after row from the top,
// each from its left column, two bytes a cell in screen order, no gap between
// rows. The buffer holds at least width * height * 2 bytes; the caller owns it.
void SaveRect(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t* buffer);

// Copies a buffer laid out as SaveRect writes it back into the rectangle.
void RestoreRect(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, const uint8_t* buffer);

}  // namespace QWcrt
