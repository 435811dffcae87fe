// Shared by the graphics tests: a fresh headless console and graphics
// screen with no graphics started, and the colour under a screen pixel.
#pragma once

#include "core/state.h"
#include "platform/graphics.h"
#include "tests/ui/screen_fixture.h"

inline void freshGraphics() {
  app = AppState();
  freshScreen();
  startHeadlessGraphics();
  app.driverPath = "/p/";
}

inline PaletteEntry colourAt(int x, int y) { return screenPalette()[screenPixel(x, y)]; }
