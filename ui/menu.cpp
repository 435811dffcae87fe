/*
 * Draws a menu as a row or column of text entries and runs it as a loop of rounds, one key each.
 * In a round runMenu highlights the selected entry, readMenuKey turns the key into a movement or a
 * hot-letter match, and applyMovement carries out the movement. The rounds share their state
 * through the MenuBar record, and chosen ends the loop. drawMenuBar must come first, since the
 * entries are written at window-relative positions.
 */
#include "ui/menu.h"

#include "platform/console/console.h"
#include "ui/keyreader.h"
#include "ui/screen.h"
#include "ui/windows.h"

MenuBar mainMenu = {
    .x1 = 1, .y1 = 1, .x2 = 80, .y2 = 1,
    .selectedItem = itemFile,
    .itemCount = 6,
    .entries = {{
        {},
        {.text = " File ", .column = 2, .row = 1, .hotKey = 'F'},
        {.text = " Threshold ", .column = 12, .row = 1, .hotKey = 'T'},
        {.text = " Binary ", .column = 27, .row = 1, .hotKey = 'B'},
        {.text = " Analyze ", .column = 39, .row = 1, .hotKey = 'A'},
        {.text = " Preferences ", .column = 52, .row = 1, .hotKey = 'P'},
        {.text = " Quit ", .column = 69, .row = 1, .hotKey = 'Q'},
    }},
};

void drawMenuBar(const MenuBar& menu) {
  openWindow(menu.x1, menu.y1, menu.x2, menu.y2, "", false, 0x20, 0x20);
  // The second bound keeps the index inside entries even if itemCount is too large.
  for (int i = 0; i <= menu.itemCount && i <= maxMenuEntries; ++i) drawMenuEntry(menu, i, 0x20);
}

void drawMenuEntry(const MenuBar& menu, int entry, uint8_t attr) {
  const MenuEntry& e = menu.entries[entry];
  writeText(e.column, e.row, e.text, attr);
}

namespace {

char upper(int c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : char(c); }

// Reads one key into the round's movement (menu.lastKey), or, for a hot
// letter, returns its entry (1 to itemCount) with menu.chosen set; 0 when
// the key was no hot letter.
int readMenuKey(MenuBar& menu, const std::string& hotKeys) {
  uint8_t key = getKey();
  switch (key) {
    case ' ': case keyRight: case keyNext: menu.lastKey = keyNext; return 0;
    case keyLeft: case keyPrevious: menu.lastKey = keyPrevious; return 0;
    case keyHome: case keyEnd: case keyEnter: case keyQuit: menu.lastKey = key; return 0;
    default: break;
  }
  std::size_t at = key >= 32 ? hotKeys.find(upper(key)) : std::string::npos;
  if (at == std::string::npos) {
    if (key != keyNone) beep();  // keyNone has beeped in getKey already
    return 0;
  }
  menu.chosen = true;
  // The position counts from 0 and entries from 1: in the main menu B is found at 2 in FTBAPQ,
  // which gives entry 3.
  return int(at) + 1;
}

// Moves the highlight by the round's movement, wrapping at both ends.
void applyMovement(MenuBar& menu) {
  switch (menu.lastKey) {
    case keyPrevious:
      menu.selectedItem = menu.selectedItem == 1 ? menu.itemCount : uint8_t(menu.selectedItem - 1);
      break;
    case keyNext:
      menu.selectedItem = menu.selectedItem == menu.itemCount ? 1 : uint8_t(menu.selectedItem + 1);
      break;
    case keyHome: menu.selectedItem = 1; break;
    case keyEnd: menu.selectedItem = menu.itemCount; break;
    case keyEnter: menu.chosen = true; break;
    case keyQuit: exitProgram();
    default: break;
  }
}

}  // namespace

void runMenu(MenuBar& menu) {
  if (menu.itemCount < 1) return;
  if (menu.selectedItem < 1 || menu.selectedItem > menu.itemCount) menu.selectedItem = 1;
  std::string hotKeys;
  // One character is added per entry, so a position in the string identifies its entry. If two
  // entries share a letter, the first one wins.
  for (int i = 1; i <= menu.itemCount; ++i) hotKeys += upper(menu.entries[i].hotKey);
  do {
    // Cleared each round, so that a key that was refused does not repeat the previous movement.
    menu.lastKey = keyNone;
    menu.chosen = false;
    const MenuEntry& current = menu.entries[menu.selectedItem];
    drawMenuEntry(menu, menu.selectedItem, 0x70);
    gotoXY(current.column + 1, current.row);
    int found = readMenuKey(menu, hotKeys);
    // The highlight is removed before selectedItem changes; afterwards the old entry would stay in
    // 70h.
    drawMenuEntry(menu, menu.selectedItem, 0x20);
    if (found != 0) {
      menu.selectedItem = uint8_t(found);
    } else {
      applyMovement(menu);
    }
  } while (!menu.chosen);
  drawMenuEntry(menu, menu.selectedItem, 0x70);
}
