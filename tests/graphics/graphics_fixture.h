// Shared by the graphics tests: a fresh headless console and graphics
// screen with no graphics started, and the colour under a screen pixel.
#pragma once

#include "core/state.h"
#include "graphics/highlight.h"
#include "image/imagepass.h"
#include "platform/screen/graphics.h"
#include "tests/ui/screen_fixture.h"

inline void freshGraphics() {
  releaseImageBuffers(currentImage());  // a fresh state would drop the last test's buffers without freeing them
  app = AppState();
  paletteStyle = highlightColor = 1;  // kept for the run, so set back for every test
  freshScreen();
  startHeadlessGraphics();
  app.driverPath = "/p/";
}

inline PaletteEntry colourAt(int x, int y) { return screenPalette()[screenPixel(x, y)]; }

#include <string>
#include <vector>

#include "image/linereader.h"
#include "image/tiffheader.h"
#include "tests/support/fixtures.h"
#include "tests/support/images.h"

// Opens the image at path as the File step does: header, buffers, loaded.
inline void openImage(const std::string& path) {
  ASSERT_TRUE(openTestImage(path)) << path;
  app.imageLoaded = true;
}

// An image of width x height in value fill, with the pixels listed set
// (x and y from 1), written by netpbm.
struct GreyPixel {
  int x, y, value;
};
inline std::vector<std::vector<int>> greyRows(int width, int height, int fill, std::vector<GreyPixel> set = {}) {
  std::vector<std::vector<int>> rows(std::size_t(height), std::vector<int>(std::size_t(width), fill));
  for (GreyPixel p : set) rows[std::size_t(p.y - 1)][std::size_t(p.x - 1)] = p.value;
  return rows;
}
