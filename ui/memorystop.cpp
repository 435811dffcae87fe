/*
 * Reports a failed allocation in a text window and, after one key, either returns to the caller or
 * ends the program. The stop code selects both the wording and whether Esc offers a way back.
 */
#include "ui/memorystop.h"

#include "core/state.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "ui/windows.h"

void outOfMemoryStop(int code) {
  if (app.graphicsActive) {
    if (closeGraphicsHook != nullptr) closeGraphicsHook();
    app.graphicsActive = false;
  }
  openWindow(16, 9, 64, 15, " Sorry! ", true, 0x04, 0x04);
  consoleWriteLine("\a");
  // True for codes 0 and 1; a line buffer stop (2) shows only the general line.
  if (code < stopLineBuffer) consoleWriteLine("  Image width exceeds available memory.");
  consoleWriteLine("  There is not enough memory to continue.");
  consoleWriteLine("");
  consoleWrite("  Hit any key to terminate program");
  if (code == stopImageWidth) {
    consoleWriteLine(", or");
    consoleWrite("  <ESC> to use a different image file.");
  } else {
    consoleWrite(".  ");
  }
  int key = readKey();
  if (key == 0) readKey();  // the scan code of an extended key
  closeWindow();
  if (code == stopImageWidth && key == charEscape) {
    app.imageLoaded = false;
    return;
  }
  exitProgram();
}
