// Shared by the text-mode interface tests: a fresh headless screen with an
// empty window stack, key scripts with extended keys, and comparison of the
// whole screen with a dump kept in an expected file.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

#include "core/state.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "ui/windows.h"

// In key scripts, an extended key is 256 + its scan code.
constexpr int ext = 256;
constexpr int kUp = ext + scanUp, kDown = ext + scanDown, kLeft = ext + scanLeft, kRight = ext + scanRight;
constexpr int kHome = ext + scanHome, kEnd = ext + scanEnd, kIns = ext + scanInsert, kDel = ext + scanDelete;
constexpr int kPgUp = ext + scanPageUp, kPgDn = ext + scanPageDown, kShiftTab = ext + scanShiftTab;
constexpr int kAltX = ext + scanAltX, kAltQ = ext + scanAltQ, kAltF = ext + scanAltF;
constexpr int kEnter = charEnter, kEsc = charEscape, kTab = charTab, kBackspace = charBackspace, kCtrlC = charCtrlC;

// In key scripts, kShot keeps the screen as it is when the next key is read
// (capturedScreens()).
constexpr int kShot = -1;

inline void keys(std::initializer_list<int> script) {
  for (int k : script) {
    if (k == kShot) pushScreenCapture();
    else if (k >= ext) pushExtendedKey(uint8_t(k - ext));
    else pushKey(k);
  }
}

inline void keys(const std::string& text) { pushKeys(text); }

// A blank screen in 07h, the whole screen as the window, no windows open.
inline void freshScreen() {
  startHeadlessConsole();
  forgetWindows();
}

inline const Cell& cellAt(int column, int row) {  // 1-based screen position
  return console.cells[(row - 1) * screenColumns + (column - 1)];
}

// The screen's text in row (1-based) from column, count cells, as code page
// 437 bytes.
inline std::string screenBytes(int column, int row, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += char(cellAt(column + i, row).ch);
  return s;
}

// Compares the whole screen dump (or a captured one) with
// tests/<folder>/expected/<name>.txt.
// FILUM_UPDATE_EXPECTED=1 rewrites the file instead (look at it before
// committing it).
inline void expectScreen(const std::string& folder, const std::string& name, const std::string& dump = screenDump()) {
  std::string path = std::string(FILUM_SOURCE_DIR) + "/tests/" + folder + "/expected/" + name + ".txt";
  const char* update = std::getenv("FILUM_UPDATE_EXPECTED");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << dump;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << "missing expected screen " << path;
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(expected.str(), dump) << "screen differs from " << path;
}
