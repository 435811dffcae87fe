/*
 * Opens the graphics display, retrying through an error box, and switches between it and the text
 * screen. app.driverPath carries the answer from the box to the retry loop: a name is tried next,
 * an empty one ends the loop and clears useGraphics. app.maxColor decides whether entry starts the
 * display or only switches mode.
 */
#include "graphics/graphicsdialog.h"

#include <string>

#include "core/state.h"
#include "platform/console/console.h"
#include "platform/screen/graphics.h"
#include "ui/dialog.h"
#include "ui/notices.h"
#include "ui/windows.h"

namespace {

void closeForExit() {
  restoreTextMode();
  closeGraphics();
}

// The " Graphics Error " box for result; leaves app.driverPath as the next
// display to try ('' to give graphics up).
void graphicsErrorBox(int result) {
  beep();
  openWindow(13, 12, 67, 19, " Graphics Error ", true, 0x04, 0x04);
  consoleWriteLine(" " + graphErrorMessage(result));
  if (result == graphNotFound) {
    consoleWriteLine(" Type another display for the graphics window");
    consoleWriteLine(" (:0, :1, wayland-0), or <RETURN> alone to go on");
    consoleWriteLine(" without it; Preferences turns graphics on again.");
    uint8_t saved = console.textAttr;
    console.textAttr = 0x70;
    gotoXY(2, 5);
    consoleWrite(std::string(50, ' '));
    console.textAttr = saved;
    uint8_t exitKey = dialogWaits;  // leave the field only with Enter or Esc
    // a display name keeps the case it was typed in
    editField(app.driverPath, 2, 5, 50, false, true, exitKey);
  } else {
    consoleWriteLine("");
    consoleWriteLine(" Enter <RETURN> to continue without graphics;");
    consoleWrite(" Preferences turns graphics on again.");
    bool done = false;
    uint8_t exitKey = dialogMoves;
    while (!done) okBox(done, 22, 5, 0x70, exitKey);
    // Failures other than graphNotFound get no retry: the empty path ends the loop in
    // startGraphics.
    app.driverPath.clear();
  }
  closeWindow();
}

}  // namespace

void startGraphics(bool& useGraphics) {
  for (;;) {
    int result = initGraphics(app.driverPath);
    if (result == graphOk) break;
    graphicsErrorBox(result);
    // Tested only after a failure, so a path already empty on entry still gets one try.
    if (app.driverPath.empty()) {
      useGraphics = false;
      return;
    }
  }
  app.graphicsActive = true;
  app.maxColor = uint8_t(graphMaxColor());
  app.screenMaxX = uint16_t(graphMaxX());
  app.screenMaxY = uint16_t(graphMaxY());
  // Set only once a display is open; the hook restores text mode before closing it.
  closeGraphicsHook = closeForExit;
}

bool enterGraphics(bool& useGraphics) {
  // The zero test comes first, so setGraphMode is not called before graphics have started.
  if (app.maxColor == 0 || setGraphMode() != graphOk) startGraphics(useGraphics);
  if (!useGraphics || !graphicsShown()) return false;
  app.graphicsActive = true;
  return true;
}

void leaveGraphics() {
  restoreTextMode();
  app.graphicsActive = false;
}
