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

bool reallocateImageMemory() {
  // the rows of the widest image the line buffers accept; at 1 bit a wider
  // image's row is short, so the width is checked too
  constexpr uint32_t longestRow = 32759;
  const bool fits = app.image.width <= maxImageWidth && app.image.bytesPerRow <= longestRow &&
                    allocateImageBuffers(nullptr);
  if (fits) return true;
  releaseImageBuffers();
  outOfMemoryStop(stopImageWidth);
  // back with Esc: the image is given up and another one is chosen
  app.imageOk = false;
  return false;
}
