#include "screen/direct.h"

#include "pc/memory.h"
#include "screen/video.h"

namespace QWcrt {
namespace {

constexpr uint16_t RowBytes = ScreenWidth * 2;

// The byte offset of the cell at (column, row) in 16-bit offset arithmetic.
uint16_t CellOffset(int column, int row) {
  return static_cast<uint16_t>(((row - 1) * ScreenWidth + (column - 1)) * 2);
}

// The cell at `offset` of the screen segment.
uint8_t* CellAt(uint16_t offset) {
  return Pc::MemoryAt(ScreenSeg, offset);
}

// Runs `perCell` on every cell of the rectangle, row after row from the top
// and each row from its left column, in one pass over the memory.
template <typename PerCell>
void ForEachCell(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, PerCell perCell) {
  const int width = right - left + 1;
  const int height = bottom - top + 1;
  uint16_t rowStart = CellOffset(left, top);
  for (int r = 0; r < height; ++r) {
    uint16_t offset = rowStart;
    for (int c = 0; c < width; ++c) {
      perCell(CellAt(offset));
      offset = static_cast<uint16_t>(offset + 2);
    }
    rowStart = static_cast<uint16_t>(rowStart + RowBytes);
  }
}

}  // namespace

void PutText(uint8_t column, uint8_t row, uint8_t attr, std::string_view text) {
  uint16_t offset = CellOffset(column, row);
  for (char c : text) {
    uint8_t* cell = CellAt(offset);
    cell[0] = static_cast<uint8_t>(c);
    cell[1] = attr;
    offset = static_cast<uint16_t>(offset + 2);
  }
}

void FillRect(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t attr, char c) {
  ForEachCell(left, top, right, bottom, [&](uint8_t* cell) {
    cell[0] = static_cast<uint8_t>(c);
    cell[1] = attr;
  });
}

void PaintRect(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t attr) {
  ForEachCell(left, top, right, bottom, [&](uint8_t* cell) { cell[1] = attr; });
}

void SaveRect(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t* buffer) {
  ForEachCell(left, top, right, bottom, [&](uint8_t* cell) {
    *buffer++ = cell[0];
    *buffer++ = cell[1];
  });
}

void RestoreRect(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, const uint8_t* buffer) {
  ForEachCell(left, top, right, bottom, [&](uint8_t* cell) {
    cell[0] = *buffer++;
    cell[1] = *buffer++;
  });
}

}  // namespace QWcrt
