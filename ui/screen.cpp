/*
 * Turns window-relative positions into indices of console.cells, one array stored row by row. The
 * window's corners are unpacked from the console on each call, so a changed window takes effect at
 * once. The drawing functions check their start with startCell and then clip the count, while the
 * copying functions walk the whole window.
 */
#include "ui/screen.h"

#include "platform/console/console.h"

namespace {

// A corner holds a 0-based column in its low byte and a row in its high byte: 0x184F is column 79,
// row 24.
int minColumn() { return console.windowMin & 0xFF; }
int minRow() { return console.windowMin >> 8; }
int maxColumn() { return console.windowMax & 0xFF; }
int maxRow() { return console.windowMax >> 8; }

// The absolute 0-based cell of a window-relative position, or false when it
// lies outside the window. Positions are 8-bit, so 0 (and anything that would
// wrap past 255) falls outside.
bool startCell(int column, int row, int* x, int* y) {
  if (column < 1 || column > 255 || row < 1 || row > 255) return false;
  int absColumn = column - 1 + minColumn();
  int absRow = row - 1 + minRow();
  if (absColumn > 255 || absColumn > maxColumn()) return false;
  if (absRow > 255 || absRow > maxRow()) return false;
  *x = absColumn;
  *y = absRow;
  return true;
}

}  // namespace

void writeText(int column, int row, const std::string& text, uint8_t attr) {
  int x = 0, y = 0;
  int count = text.size() > 255 ? 255 : int(text.size());
  if (count == 0 || !startCell(column, row, &x, &y)) return;
  // With x at 75 and the right border at 79, 5 cells remain.
  if (count > maxColumn() - x + 1) count = maxColumn() - x + 1;
  Cell* cell = &console.cells[y * screenColumns + x];
  for (int i = 0; i < count; ++i) cell[i] = Cell{uint8_t(text[i]), attr};
}

void fillCells(int column, int row, int count, uint8_t ch, uint8_t attr) {
  int x = 0, y = 0;
  // drawFrame passes w - 2, which is 0 or less in a window up to two columns wide; nothing is
  // drawn then.
  if (count <= 0 || !startCell(column, row, &x, &y)) return;
  if (count > 255) count = 255;
  if (count > maxColumn() - x + 1) count = maxColumn() - x + 1;
  Cell* cell = &console.cells[y * screenColumns + x];
  for (int i = 0; i < count; ++i) cell[i] = Cell{ch, attr};
}

uint16_t windowAreaBytes() {
  return uint16_t((maxColumn() - minColumn() + 1) * (maxRow() - minRow() + 1) * 2);
}

void saveWindowArea(uint8_t* buffer) {
  for (int y = minRow(); y <= maxRow(); ++y) {
    for (int x = minColumn(); x <= maxColumn(); ++x) {
      const Cell& cell = console.cells[y * screenColumns + x];
      *buffer++ = cell.ch;
      *buffer++ = cell.attr;
    }
  }
}

// Same cell order as saveWindowArea, so each byte pair returns to its place.
void restoreWindowArea(const uint8_t* buffer) {
  for (int y = minRow(); y <= maxRow(); ++y) {
    for (int x = minColumn(); x <= maxColumn(); ++x) {
      Cell& cell = console.cells[y * screenColumns + x];
      cell.ch = *buffer++;
      cell.attr = *buffer++;
    }
  }
}
