/*
 * Keeps nested windows as a linked stack laid over a fixed array, and moves the console's current
 * window along with it. Between calls the console window is expected to be the top window's
 * interior, so code that touches a frame or the saved cells first widens it with growWindow.
 * Opening saves state and cells before drawing, and closing undoes those steps from the top down.
 */
#include "ui/windows.h"

#include "core/state.h"
#include "platform/console/console.h"
#include "platform/os/system.h"
#include "ui/screen.h"

void (*closeGraphicsHook)() = nullptr;

namespace {

// Windows nest strictly, so the entry of the n-th open window is slot n - 1:
// nothing is allocated while the program runs, and opening a window cannot
// fail for want of memory.
std::array<WindowEntry, maxOpenWindows> windowPool;
WindowEntry* stackTop = nullptr;  // nullptr when no window is open
int stackCount = 0;               // open windows, 0 to maxOpenWindows

int windowWidth() { return (console.windowMax & 0xFF) - (console.windowMin & 0xFF) + 1; }
int windowHeight() { return (console.windowMax >> 8) - (console.windowMin >> 8) + 1; }

}  // namespace

void saveWindowState(WindowState& state) {
  state.windowMin = console.windowMin;
  state.windowMax = console.windowMax;
  state.cursorX = uint8_t(whereX());
  state.cursorY = uint8_t(whereY());
  state.attr = console.textAttr;
}

void restoreWindowState(const WindowState& state) {
  console.windowMin = state.windowMin;
  console.windowMax = state.windowMax;
  // The cursor position is window-relative, so the corners must be back in place first.
  gotoXY(state.cursorX, state.cursorY);
  console.textAttr = state.attr;
}

void growWindow() {
  // 0x0101 is one column plus one row: an interior of 0x0101 to 0x174E grows to 0x0000 to 0x184F.
  console.windowMin = uint16_t(console.windowMin - 0x0101);
  console.windowMax = uint16_t(console.windowMax + 0x0101);
}

void drawFrame(const std::string& title, const FrameSet& set, uint8_t attr) {
  int w = windowWidth();
  int h = windowHeight();
  std::string shown = title.substr(0, 60);
  fillCells(1, 1, 1, set[0], attr);
  fillCells(2, 1, w - 2, set[1], attr);
  fillCells(w, 1, 1, set[2], attr);
  if (int(shown.size()) > w - 2) shown.resize(w > 2 ? w - 2 : 0);
  // For w = 20 and a 5-character title this gives column 8, leaving 7 line cells on the left and 8
  // on the right. The title overwrites the top line, so it is drawn after it.
  writeText((w - int(shown.size())) / 2 + 1, 1, shown, attr);
  for (int r = 2; r <= h - 1; ++r) {
    fillCells(1, r, 1, set[3], attr);
    fillCells(w, r, 1, set[4], attr);
  }
  fillCells(1, h, 1, set[5], attr);
  fillCells(2, h, w - 2, set[6], attr);
  fillCells(w, h, 1, set[7], attr);
  // Shrinking comes last because the positions above count from the outer rectangle.
  console.windowMin = uint16_t(console.windowMin + 0x0101);
  console.windowMax = uint16_t(console.windowMax - 0x0101);
}

int openWindowCount() { return stackCount; }

const WindowEntry* topWindow() { return stackTop; }

void forgetWindows() {
  stackTop = nullptr;
  stackCount = 0;
}

void setFrameActive(bool active) {
  WindowEntry* top = stackTop;
  if (top == nullptr || !top->framed) return;
  // drawFrame shrinks the window again, so the corners end up unchanged.
  growWindow();
  drawFrame(top->title, active ? activeFrame : inactiveFrame, top->frameAttr);
}

void openWindow(int x1, int y1, int x2, int y2, const std::string& title, bool framed,
                uint8_t frameAttr, uint8_t textAttr) {
  if (stackCount >= maxOpenWindows) {
    runtimeError(12, "too many windows open at once");
  }
  // Must run while the old window is still on top and current; the cells saved below then already
  // hold its single-lined frame.
  setFrameActive(false);
  WindowEntry& entry = windowPool[std::size_t(stackCount)];
  entry.below = stackTop;
  saveWindowState(entry.savedState);
  entry.title = title.substr(0, 60);
  entry.framed = framed;
  entry.frameAttr = frameAttr;
  setWindow(x1, y1, x2, y2);
  // The console window is still the full rectangle here, so the cells under the frame are saved
  // too.
  saveWindowArea(entry.savedArea.data());
  if (framed) drawFrame(entry.title, activeFrame, frameAttr);
  stackTop = &entry;
  ++stackCount;
  console.textAttr = textAttr;
  // After drawFrame only the interior is cleared, and the frame stays.
  clearWindow();
}

void closeWindow() {
  WindowEntry* top = stackTop;
  if (top == nullptr) {
    beep();
    return;
  }
  // A framed 20 by 5 window saved 200 bytes, but its interior is only 18 by 3; the copy fits only
  // the outer size.
  if (top->framed) growWindow();
  restoreWindowArea(top->savedArea.data());
  // Follows the cell copy, which still needs the closing window's corners.
  restoreWindowState(top->savedState);
  stackTop = top->below;
  top->title.clear();
  // Needs the new stackTop and its restored console window; with no window left it does nothing.
  setFrameActive(true);
  --stackCount;
}

void beep() {
  for (int i = 1; i <= 18; ++i) {
    startSound(unsigned(900 - 20 * i));
    delayMs(1);
  }
  stopSound();
}

void setCursorShape(uint8_t startLine, uint8_t endLine) { setConsoleCursorShape(startLine, endLine); }

void exitProgram() {
  if (app.graphicsActive && closeGraphicsHook != nullptr) closeGraphicsHook();
  app.graphicsActive = false;
  while (stackCount > 0) closeWindow();
  setCursorShape(10, 11);
  // Each closeWindow restores a saved cursor, so the final position is set after the loop.
  gotoXY(1, app.startRow);
  presentConsole();
  // the clean-ups registered with addExitCleanup run here: the shell's
  // closes the image and output files, the terminal backend's restores the
  // terminal
  exitWithCode(0);
}
