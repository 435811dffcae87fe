// The window stack: every box on the screen (the background, the menu bar,
// pull-downs, dialogs, notices) is a window pushed here.
//
// Opening a window saves the cells under it and the console state, draws an
// optional frame with a centred title and makes the interior the console's
// current window; closing the top window puts the cells and the state back,
// so the screen is exactly as before. The top window's frame is double-lined,
// the frames beneath it single-lined, so the active box is always visible.
// Windows are strictly last-in first-out.
//
// Also here: the error beep, the cursor shape and the orderly program exit.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// ---- records ------------------------------------------------------------------

// The console state from just before a window was opened.
struct WindowState {
  uint16_t windowMin = 0;  // console window corners (column low byte, row high byte)
  uint16_t windowMax = 0;
  uint8_t cursorX = 1;     // window-relative cursor position
  uint8_t cursorY = 1;
  uint8_t attr = 0;        // textAttr
};

struct WindowEntry {
  WindowEntry* below = nullptr;  // the window that was on top before; nullptr for the first
  WindowState savedState;
  std::string title;             // at most 60 characters
  bool framed = false;
  uint8_t frameAttr = 0;
  // the cells of the whole rectangle, frame included, as saveWindowArea
  // writes them; 4000 bytes hold the full screen
  std::array<uint8_t, 4000> savedArea{};
};

// Frame characters in the order top-left, top line, top-right, left side,
// right side, bottom-left, bottom line, bottom-right.
using FrameSet = std::array<uint8_t, 8>;
constexpr FrameSet activeFrame = {0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC};    // double lines
constexpr FrameSet inactiveFrame = {0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9};  // single lines

// The deepest nesting the stack holds; the program never goes beyond about 8.
constexpr int maxOpenWindows = 32;

// Called first by exitProgram to leave the graphics display; nullptr when
// there is none.
extern void (*closeGraphicsHook)();

// ---- the stack --------------------------------------------------------------

// Opens a window on the screen rectangle (x1, y1)-(x2, y2), 1-based and
// inclusive. On return it is on top, its interior is the console window,
// blank in textAttr, the cursor at its top left and textAttr set. The title
// is cut to 60 characters.
void openWindow(int x1, int y1, int x2, int y2, const std::string& title, bool framed,
                uint8_t frameAttr, uint8_t textAttr);

// Closes the top window and puts back what lay under it; with no window open
// it only beeps.
void closeWindow();

// Windows open, 0 when none; and the top one, nullptr when none.
int openWindowCount();
const WindowEntry* topWindow();

// Empties the stack without touching the screen: for a console that has
// just been (re)started, whose cells no saved window describes.
void forgetWindows();

// Frames the current console window in attr, the title centred in the top
// line, and shrinks the console window to the interior.
void drawFrame(const std::string& title, const FrameSet& set, uint8_t attr);

// Redraws the top window's frame double (true) or single (false); nothing for
// an empty stack or an unframed top window.
void setFrameActive(bool active);

// The inverse of the shrink at the end of drawFrame.
void growWindow();

void saveWindowState(WindowState& state);
void restoreWindowState(const WindowState& state);

// ---- services --------------------------------------------------------------

// The error beep: 18 tones falling from 880 Hz to 540 Hz, 1 ms each (one
// terminal bell). The answer to every refused key and input.
void beep();

// Cursor shape in scan lines: (10, 11) normal, (1, 9) tall, (11, 0) hidden.
void setCursorShape(uint8_t startLine, uint8_t endLine);

// Ends the program: leaves graphics, closes every window (the screen returns
// to what it showed at start), restores the cursor to column 1 of startRow,
// and exits with code 0 through exitWithCode, which runs the clean-ups
// registered with addExitCleanup (platform/os/system.h): the shell's closes the
// image and output files. The window stack knows nothing of them.
[[noreturn]] void exitProgram();
