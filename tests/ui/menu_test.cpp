// The menu bar: movement with wrap, hot keys, Home and End, refused keys,
// and the pull-down's bottom line that is never selected.
#include <string>
#include <vector>

#include "tests/ui/screen_fixture.h"
#include "ui/menu.h"
#include "ui/windows.h"

namespace {

// A pull-down like the Binary list: entry 0 is the box's bottom line.
MenuBar pullDown() {
  // The first two numbers place the pull-down at screen column 27, row 2. Entry positions count
  // from that corner, so entry 0 in row 3 is drawn on screen row 4.
  MenuBar menu = {27, 2, 50, 5, 1, 2, 0, false, {}};
  menu.entries[0] = {"\xC0\xC4\xC4\xC4\xC4\xD9", 1, 3, 0};
  // The space after \xB3 also ends the hex escape. A label starting directly with a hex digit,
  // such as A to F, would be read as part of the escape. The hot keys are stored here in lower
  // case and below in upper case.
  menu.entries[1] = {"\xB3 One\xB3", 1, 1, 'o'};
  menu.entries[2] = {"\xB3 Two\xB3", 1, 2, 'T'};
  return menu;
}

}  // namespace

TEST(Menu, MovesWrapsAndChooses) {
  struct Case {
    const char* id;
    int start;
    std::vector<int> script;
    int chosen;
    int beeps;
  };
  // Movement runs over entries 1 to 6. Down, space and Tab go 1, 2, 3, 4, and Right on 6 wraps to
  // 1. Movement needs Enter to choose, while a hot key chooses at once. In the last row four
  // refused keys beep and leave entry 3 selected.
  const std::vector<Case> cases = {
      {.id = "right-on-quit-wraps", .start = 6, .script = {kRight, kEnter}, .chosen = 1, .beeps = 0},
      {.id = "left-on-file-wraps", .start = 1, .script = {kLeft, kEnter}, .chosen = 6, .beeps = 0},
      {.id = "down-space-tab-next", .start = 1, .script = {kDown, ' ', kTab, kEnter}, .chosen = 4, .beeps = 0},
      {.id = "up-shift-tab-previous", .start = 4, .script = {kUp, kShiftTab, kEnter}, .chosen = 2, .beeps = 0},
      {.id = "home-end-move-only", .start = 3, .script = {kEnd, kHome, kEnter}, .chosen = 1, .beeps = 0},
      {.id = "end", .start = 2, .script = {kEnd, kEnter}, .chosen = 6, .beeps = 0},
      {.id = "hot-key-lower", .start = 1, .script = {'a'}, .chosen = 4, .beeps = 0},
      {.id = "hot-key-upper", .start = 6, .script = {'A'}, .chosen = 4, .beeps = 0},
      {.id = "hot-key-p", .start = 2, .script = {'p'}, .chosen = 5, .beeps = 0},
      {.id = "refused-keys-beep", .start = 3, .script = {kEsc, '7', 'z', kPgDn, kEnter}, .chosen = 3, .beeps = 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    freshScreen();
    drawMenuBar(mainMenu);
    // mainMenu is shared by these tests and freshScreen does not reset it, so each row sets its
    // own starting entry.
    mainMenu.selectedItem = uint8_t(c.start);
    for (int k : c.script) keys({k});
    runMenu(mainMenu);
    EXPECT_EQ(c.chosen, mainMenu.selectedItem);
    EXPECT_TRUE(mainMenu.chosen);
    EXPECT_EQ(c.beeps, recordedBeeps());
    // Nothing may be left over: a run that ended before the last key of its script would show
    // here.
    EXPECT_EQ(0u, pendingKeys());
    // only the chosen entry is highlighted
    for (int i = 1; i <= 6; ++i) {
      // One cell per entry is sampled, at the entry's own column in the bar: 0x70 for the chosen
      // one, 0x20 for the others.
      const MenuEntry& e = mainMenu.entries[i];
      EXPECT_EQ(i == c.chosen ? 0x70 : 0x20, cellAt(e.column, 1).attr) << i;
    }
  }
}

TEST(Menu, NextRunStartsOnTheLastChoice) {
  freshScreen();
  drawMenuBar(mainMenu);
  mainMenu.selectedItem = 1;
  keys({'b'});
  runMenu(mainMenu);
  // Only Enter is queued for the second run, so ending on 3 proves that it began where 'b' left
  // the selection and not on entry 1.
  keys({kEnter});
  runMenu(mainMenu);
  EXPECT_EQ(3, mainMenu.selectedItem);
}

TEST(Menu, MainMenuBar) {
  freshScreen();
  openWindow(1, 1, 80, 25, "", false, 0x1E, 0x1E);
  drawMenuBar(mainMenu);
  EXPECT_EQ(" File      Threshold      Binary      Analyze      Preferences      Quit ",
            screenBytes(2, 1, 73));
  for (int column = 1; column <= 80; ++column) EXPECT_EQ(0x20, cellAt(column, 1).attr) << column;
  // The background and the bar: drawMenuBar leaves its own window open. The next check shows that
  // the bar did not spill into row 2.
  EXPECT_EQ(2, openWindowCount());
  EXPECT_EQ(0x1E, cellAt(1, 2).attr);
}

TEST(Menu, PullDownBottomLineIsNeverSelected) {
  freshScreen();
  MenuBar menu = pullDown();
  drawMenuBar(menu);
  EXPECT_EQ("\xC0\xC4\xC4\xC4\xC4\xD9", screenBytes(27, 4, 6));
  // up from the first entry wraps to the last, not to entry 0
  keys({kUp, kDown, kEnter});
  runMenu(menu);
  EXPECT_EQ(1, menu.selectedItem);
  // End goes to 2 and Home back to 1, then 't' matches the hot key stored as 'T' and chooses entry
  // 2 without Enter.
  keys({kEnd, kHome, 't'});
  runMenu(menu);
  EXPECT_EQ(2, menu.selectedItem);
  // The six cells of the bottom line keep the normal colour after both runs, so the highlight
  // never stayed there.
  for (int column = 27; column < 33; ++column) EXPECT_EQ(0x20, cellAt(column, 4).attr);
}

TEST(MenuDeathTest, QuitKeysEndTheProgram) {
  for (int quit : {kCtrlC, kAltQ, kAltF, kAltX}) {
    EXPECT_EXIT(
        {
          freshScreen();
          drawMenuBar(mainMenu);
          keys({quit});
          runMenu(mainMenu);
        },
        ::testing::ExitedWithCode(0), "");
  }
}
