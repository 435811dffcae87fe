// The screen writer: clipping by the current window, and whole-window
// transfers that put the screen back byte for byte.
#include <array>
#include <vector>

#include "tests/ui/screen_fixture.h"
#include "ui/screen.h"

namespace {

// The screen with a different character and attribute in every cell, so a
// cell written by mistake or copied to the wrong place shows.
void patternScreen() {
  for (int i = 0; i < screenColumns * screenRows; ++i) console.cells[i] = Cell{uint8_t(i % 251), uint8_t(i % 239)};
}

struct WriteCase {
  const char* id;
  bool fill;  // fillCells with count, else writeText with text
  int column, row;
  std::string text;
  int count;
  // the cells expected to change: screen column and row (1-based) of the
  // first, and how many
  int firstColumn, firstRow, changed;
};

}  // namespace

TEST(ScreenWriter, ClipsToTheCurrentWindow) {
  // window columns 11 to 30, rows 6 to 10 (20 x 5)
  const std::vector<WriteCase> cases = {
      {.id = "inside", .fill = false, .column = 1, .row = 1, .text = "abc", .count = 0, .firstColumn = 11,
       .firstRow = 6, .changed = 3},
      {.id = "last-cell", .fill = false, .column = 20, .row = 5, .text = "xyz", .count = 0, .firstColumn = 30,
       .firstRow = 10, .changed = 1},
      {.id = "cut-at-right-border", .fill = false, .column = 15, .row = 2, .text = "0123456789", .count = 0,
       .firstColumn = 25, .firstRow = 7, .changed = 6},
      {.id = "column-0", .fill = false, .column = 0, .row = 1, .text = "abc", .count = 0, .firstColumn = 0,
       .firstRow = 0, .changed = 0},
      {.id = "row-0", .fill = false, .column = 1, .row = 0, .text = "abc", .count = 0, .firstColumn = 0,
       .firstRow = 0, .changed = 0},
      {.id = "beyond-right", .fill = false, .column = 21, .row = 1, .text = "abc", .count = 0, .firstColumn = 0,
       .firstRow = 0, .changed = 0},
      {.id = "beyond-bottom", .fill = false, .column = 1, .row = 6, .text = "abc", .count = 0, .firstColumn = 0,
       .firstRow = 0, .changed = 0},
      {.id = "wraps-8-bits", .fill = false, .column = 256, .row = 1, .text = "abc", .count = 0, .firstColumn = 0,
       .firstRow = 0, .changed = 0},
      {.id = "empty-text", .fill = false, .column = 1, .row = 1, .text = "", .count = 0, .firstColumn = 0,
       .firstRow = 0, .changed = 0},
      {.id = "fill", .fill = true, .column = 3, .row = 3, .text = "", .count = 4, .firstColumn = 13, .firstRow = 8,
       .changed = 4},
      {.id = "fill-cut", .fill = true, .column = 18, .row = 4, .text = "", .count = 200, .firstColumn = 28,
       .firstRow = 9, .changed = 3},
      {.id = "fill-0", .fill = true, .column = 1, .row = 1, .text = "", .count = 0, .firstColumn = 0, .firstRow = 0,
       .changed = 0},
      {.id = "fill-column-0", .fill = true, .column = 0, .row = 2, .text = "", .count = 5, .firstColumn = 0,
       .firstRow = 0, .changed = 0},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.id);
    freshScreen();
    patternScreen();
    setWindow(11, 6, 30, 10);
    auto before = console.cells;
    uint8_t cursorColumn = console.cursorColumn, cursorRow = console.cursorRow, attr = console.textAttr;
    if (c.fill) fillCells(c.column, c.row, c.count, '#', 0x4E); else writeText(c.column, c.row, c.text, 0x4E);
    for (int row = 1; row <= screenRows; ++row) {
      for (int column = 1; column <= screenColumns; ++column) {
        int i = (row - 1) * screenColumns + column - 1;
        bool inRun = row == c.firstRow && column >= c.firstColumn && column < c.firstColumn + c.changed;
        if (!inRun) {
          ASSERT_EQ(before[i].ch, console.cells[i].ch) << column << "," << row;
          ASSERT_EQ(before[i].attr, console.cells[i].attr) << column << "," << row;
        } else {
          int k = column - c.firstColumn;
          EXPECT_EQ(c.fill ? '#' : c.text[k], char(console.cells[i].ch));
          EXPECT_EQ(0x4E, console.cells[i].attr);
        }
      }
    }
    // the writer leaves the cursor and textAttr alone
    EXPECT_EQ(cursorColumn, console.cursorColumn);
    EXPECT_EQ(cursorRow, console.cursorRow);
    EXPECT_EQ(attr, console.textAttr);
  }
}

TEST(ScreenWriter, WindowAreaBytes) {
  freshScreen();
  EXPECT_EQ(4000, windowAreaBytes());
  setWindow(7, 3, 7, 3);
  EXPECT_EQ(2, windowAreaBytes());
  setWindow(11, 6, 30, 10);
  EXPECT_EQ(200, windowAreaBytes());
}

TEST(ScreenWriter, SaveAndRestorePutTheWindowBackByteForByte) {
  freshScreen();
  patternScreen();
  auto original = console.cells;
  setWindow(11, 6, 30, 10);
  std::array<uint8_t, 200> saved{};
  saveWindowArea(saved.data());
  // the buffer is row after row, character then attribute, as display memory
  EXPECT_EQ(original[5 * 80 + 10].ch, saved[0]);
  EXPECT_EQ(original[5 * 80 + 10].attr, saved[1]);
  EXPECT_EQ(original[6 * 80 + 10].ch, saved[40]);  // second row starts after 20 cells
  EXPECT_EQ(original[9 * 80 + 29].attr, saved[199]);
  for (int row = 1; row <= 5; ++row) fillCells(1, row, 20, 'X', 0x70);
  restoreWindowArea(saved.data());
  for (int i = 0; i < screenColumns * screenRows; ++i) {
    ASSERT_EQ(original[i].ch, console.cells[i].ch) << i;
    ASSERT_EQ(original[i].attr, console.cells[i].attr) << i;
  }
  // the full screen too
  setWindow(1, 1, 80, 25);
  std::array<uint8_t, 4000> all{};
  saveWindowArea(all.data());
  console.cells.fill(Cell{'?', 0x11});
  restoreWindowArea(all.data());
  for (int i = 0; i < screenColumns * screenRows; ++i) ASSERT_EQ(original[i].ch, console.cells[i].ch) << i;
}
