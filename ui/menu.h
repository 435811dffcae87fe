// The menu bar and pull-down menus: a statically initialised record of
// entries, drawn in an unframed window and run with the arrow keys or the
// entries' hot letters.
//
// The main menu bar (File, Threshold, Binary, Analyze, Preferences, Quit)
// and the Binary pull-down use the same record and the same two operations.
// selectedItem keeps its value between runs, so a menu reopens on the last
// choice, and the main loop may set it to suggest the next step.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct MenuEntry {
  std::string text;  // at most 30 characters
  uint8_t column = 0, row = 0;  // window-relative, 1-based
  char hotKey = 0;
};

constexpr int maxMenuEntries = 11;

struct MenuBar {
  uint8_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // screen rectangle of the window
  uint8_t selectedItem = 1;  // highlighted entry, 1 to itemCount
  uint8_t itemCount = 0;     // selectable entries
  // movement of the current round as a key code (platform/console/keys.h):
  // keyEnter choose, keyQuit quit, keyPrevious, keyNext, keyHome first,
  // keyEnd last, keyNone none
  uint8_t lastKey = 0;
  bool chosen = false;
  // entry 0 is drawn but never selected (the pull-down's bottom line)
  std::array<MenuEntry, maxMenuEntries + 1> entries{};
};

// The main menu bar; its item numbers are the main loop's.
enum MainMenuItem : uint8_t {
  itemNone = 0, itemFile = 1, itemThreshold = 2, itemBinary = 3, itemAnalyze = 4, itemPreferences = 5,
  itemQuit = 6,
};
extern MenuBar mainMenu;

// Opens the menu's unframed window (20h) and draws entries 0 to itemCount in
// 20h. The window stays open; the caller closes it.
void drawMenuBar(const MenuBar& menu);

// Draws one entry's text in attr.
void drawMenuEntry(const MenuBar& menu, int entry, uint8_t attr);

// Lets the user move the highlight (arrows, Space, Tab, Home, End) and choose
// (Enter or a hot letter); returns with selectedItem chosen, chosen set and
// the entry highlighted in 70h. A quit key ends the program; any other key
// beeps. The menu's window must be the top window.
void runMenu(MenuBar& menu);
