// The window stack: what a window saves and puts back, its frames active and
// inactive, its title, the beep and the orderly exit.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/os/system.h"
#include "tests/ui/screen_fixture.h"
#include "ui/screen.h"
#include "ui/windows.h"

namespace {

void patternScreen() {
  for (int i = 0; i < screenColumns * screenRows; ++i) console.cells[i] = Cell{uint8_t(33 + i % 90), uint8_t(i % 127)};
}

bool sameScreen(const std::array<Cell, screenColumns * screenRows>& a) {
  for (int i = 0; i < screenColumns * screenRows; ++i)
    if (a[i].ch != console.cells[i].ch || a[i].attr != console.cells[i].attr) return false;
  return true;
}

}  // namespace

TEST(WindowStack, CloseRestoresCellsCursorAndAttribute) {
  freshScreen();
  patternScreen();
  setWindow(3, 2, 70, 24);
  gotoXY(7, 5);
  console.textAttr = 0x5A;
  auto before = console.cells;
  uint16_t min = console.windowMin, max = console.windowMax;

  openWindow(10, 5, 40, 12, " Box ", true, 0x20, 0x0F);
  // the interior is the console window, blank in textAttr, cursor top left
  EXPECT_EQ(((5 << 8) | 10), console.windowMin);
  EXPECT_EQ(((10 << 8) | 38), console.windowMax);
  EXPECT_EQ(1, whereX());
  EXPECT_EQ(1, whereY());
  EXPECT_EQ(0x0F, console.textAttr);
  EXPECT_EQ(' ', cellAt(11, 6).ch);
  EXPECT_EQ(0x0F, cellAt(11, 6).attr);
  writeText(1, 1, "scribble", 0x70);
  consoleWrite("more text");
  closeWindow();

  EXPECT_TRUE(sameScreen(before));
  EXPECT_EQ(min, console.windowMin);
  EXPECT_EQ(max, console.windowMax);
  EXPECT_EQ(7, whereX());
  EXPECT_EQ(5, whereY());
  EXPECT_EQ(0x5A, console.textAttr);
  EXPECT_EQ(0, openWindowCount());
  EXPECT_EQ(nullptr, topWindow());
}

TEST(WindowStack, TopFrameDoubleLowerFramesSingle) {
  freshScreen();
  openWindow(1, 1, 80, 25, "", false, 0x1E, 0x1E);
  openWindow(5, 3, 50, 15, " Lower ", true, 0x20, 0x0F);
  openWindow(20, 8, 70, 20, " Upper ", true, 0x04, 0x04);
  expectScreen("ui", "two_windows");
  EXPECT_EQ(0xDA, cellAt(5, 3).ch);   // lower: single
  EXPECT_EQ(0xC9, cellAt(20, 8).ch);  // upper: double
  EXPECT_EQ(3, openWindowCount());
  closeWindow();
  EXPECT_EQ(0xC9, cellAt(5, 3).ch);  // the lower one is active again
  EXPECT_EQ(0xCD, cellAt(6, 3).ch);
  EXPECT_EQ(0xBA, cellAt(50, 10).ch);
  EXPECT_EQ(0xBC, cellAt(50, 15).ch);
  EXPECT_EQ(' ', cellAt(60, 18).ch);  // the upper one's cells are back
  EXPECT_EQ(0x1E, cellAt(60, 18).attr);
  // an unframed window underneath keeps its cells as they are
  EXPECT_EQ(0x1E, cellAt(1, 1).attr);
}

TEST(WindowStack, TitlesAreCutAndCentred) {
  struct Case {
    const char* id;
    int x2;  // window from column 1, so its width is x2
    std::string title;
    int shownLength;
  };
  const std::vector<Case> cases = {
      {.id = "short", .x2 = 40, .title = " Ab ", .shownLength = 4},
      {.id = "odd-width", .x2 = 41, .title = " Ab ", .shownLength = 4},
      {.id = "longer-than-60", .x2 = 80, .title = std::string(70, 'T'), .shownLength = 60},
      {.id = "wider-than-window", .x2 = 20, .title = std::string(30, 'T'), .shownLength = 18},
      {.id = "empty", .x2 = 30, .title = "", .shownLength = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    freshScreen();
    openWindow(1, 1, c.x2, 6, c.title, true, 0x20, 0x0F);
    int w = c.x2;
    int start = (w - c.shownLength) / 2 + 1;
    EXPECT_EQ(0xC9, cellAt(1, 1).ch);
    EXPECT_EQ(0xBB, cellAt(w, 1).ch);
    for (int column = 2; column < w; ++column) {
      bool inTitle = column >= start && column < start + c.shownLength;
      uint8_t expected = inTitle ? uint8_t(c.title[column - start]) : 0xCD;
      ASSERT_EQ(expected, cellAt(column, 1).ch) << column;
      ASSERT_EQ(0x20, cellAt(column, 1).attr);
    }
    closeWindow();
  }
}

TEST(WindowStack, FrameShapes) {
  // height 2: top and bottom rows adjacent, no side rows
  freshScreen();
  openWindow(10, 10, 15, 11, "", true, 0x20, 0x0F);
  EXPECT_EQ("\xC9\xCD\xCD\xCD\xCD\xBB", screenBytes(10, 10, 6));
  EXPECT_EQ("\xC8\xCD\xCD\xCD\xCD\xBC", screenBytes(10, 11, 6));
  EXPECT_EQ(' ', cellAt(10, 12).ch);
  closeWindow();
  // unframed: the interior is the whole rectangle
  openWindow(10, 10, 15, 11, "", false, 0x20, 0x20);
  EXPECT_EQ(((9 << 8) | 9), console.windowMin);
  EXPECT_EQ(((10 << 8) | 14), console.windowMax);
  EXPECT_EQ(0x20, cellAt(10, 10).attr);
  closeWindow();
}

TEST(WindowStack, CloseOnAnEmptyStackOnlyBeeps) {
  freshScreen();
  auto before = console.cells;
  closeWindow();
  EXPECT_EQ(1, recordedBeeps());
  EXPECT_TRUE(sameScreen(before));
  EXPECT_EQ(0, openWindowCount());
}

TEST(WindowStack, BeepIsEighteenFallingTones) {
  freshScreen();
  beep();
  std::vector<unsigned> expected;
  for (int i = 1; i <= 18; ++i) expected.push_back(unsigned(900 - 20 * i));
  EXPECT_EQ(expected, recordedTones());
  EXPECT_EQ(880u, recordedTones().front());
  EXPECT_EQ(540u, recordedTones().back());
  EXPECT_EQ(1, recordedBeeps());
  EXPECT_EQ(18u, virtualTimeMs());
}

namespace {

std::array<Cell, screenColumns * screenRows> startScreen;

// Runs in the exiting child: says whether the screen and the cursor are back
// as they were before the first window.
void reportExitState() {
  std::fprintf(stderr, "windows=%d same=%d cursor=%d,%d shape=%d,%d\n", openWindowCount(),
               sameScreen(startScreen) ? 1 : 0, whereX(), whereY(), console.cursorStart, console.cursorEnd);
}

}  // namespace

TEST(WindowStackDeathTest, ExitProgramUnwindsEveryWindow) {
  EXPECT_EXIT(
      {
        freshScreen();
        patternScreen();
        startScreen = console.cells;
        app.startRow = 3;
        addExitCleanup(reportExitState);
        openWindow(1, 1, 80, 25, "", false, 0x1E, 0x1E);
        openWindow(1, 1, 80, 1, "", false, 0x20, 0x20);
        openWindow(12, 9, 68, 22, " Dialog ", true, 0x20, 0x0F);
        openWindow(17, 10, 64, 15, " Notice ", true, 0x04, 0x04);
        setCursorShape(1, 9);
        exitProgram();
      },
      ::testing::ExitedWithCode(0), "windows=0 same=1 cursor=1,3 shape=10,11");
}
