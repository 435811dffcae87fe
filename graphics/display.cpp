// The analysis display costs one test per pixel of a tracked line, and a
// store (or a bar) for each object pixel that falls on the screen; with a
// reduction only every s-th line is looked at.
#include "graphics/display.h"

#include <algorithm>

#include "platform/screen/graphics.h"

namespace {

// One direction of the scale: reduce by size div area + 1 when the image is
// at least as large as the area, else enlarge by area div size.
int32_t axisScale(uint32_t size, uint32_t area) {
  size = std::max<uint32_t>(size, 1);
  area = std::max<uint32_t>(area, 1);
  if (size >= area) return int32_t(std::min<uint32_t>(size / area + 1, 127));
  return -int32_t(std::min<uint32_t>(area / size, 127));
}

}  // namespace

int8_t computeDisplayScale(uint32_t width, uint32_t height, uint32_t areaWidth, uint32_t areaHeight) {
  int32_t scale = std::max(axisScale(width, areaWidth), axisScale(height, areaHeight));
  if (scale == -1) scale = 1;
  return int8_t(scale);
}

bool imageSpot(uint32_t x, uint32_t y, int8_t scale, ScreenSpot* spot) {
  if (scale > 0) {
    uint32_t s = uint32_t(scale);
    if (x % s != 0 || y % s != 0) return false;
    int sx = int(x / s), sy = int(y / s);
    *spot = {sx, sy, sx, sy};
    return true;
  }
  int m = -scale;
  *spot = {int(x) * m, int(y) * m, (int(x) + 1) * m, (int(y) + 1) * m};
  return true;
}

namespace {

// The analysis area's bottom right corner on the screen.
void areaCorner(uint32_t width, uint32_t height, int8_t scale, int* x2, int* y2) {
  if (scale > 0) {
    *x2 = int(width / uint32_t(scale));
    *y2 = int(height / uint32_t(scale));
    return;
  }
  // pixel x is the block from x * m to (x + 1) * m, so the last one ends
  // at (width + 1) * m; an area of width * m would leave the last column
  // and row black on black. Beyond the screen the bar is clipped, so the
  // product need not fit it.
  const uint32_t m = uint32_t(-scale);
  *x2 = int(std::min<uint32_t>((width + 1) * m, 1u << 20));
  *y2 = int(std::min<uint32_t>((height + 1) * m, 1u << 20));
}

}  // namespace

void drawAnalysisArea(uint32_t width, uint32_t height, int8_t scale) {
  setViewport(0, 0, graphMaxX(), graphMaxY());
  setColor(15);
  setFillColor(15);
  int x2, y2;
  areaCorner(width, height, scale, &x2, &y2);
  bar(1, 1, x2, y2);
  setFillColor(0);
}

void recolourObjects(uint32_t width, uint32_t height, int8_t scale) {
  int x2, y2;
  areaCorner(width, height, scale, &x2, &y2);
  x2 = std::min(x2, graphMaxX());
  y2 = std::min(y2, graphMaxY());
  for (int y = 1; y <= y2; ++y)
    for (int x = 1; x <= x2; ++x)
      if (screenPixel(x, y) == 0) putPixel(x, y, objectColorIndex);
}

void setSkeletonColours(const uint8_t objects[3], const uint8_t skeleton[3], const uint8_t tip[3],
                        const uint8_t branch[3]) {
  PaletteTable table{};
  const uint8_t* colours[4] = {objects, skeleton, tip, branch};
  for (int k = 0; k < 4; ++k)
    table[std::size_t(objectColorIndex + k)] = {uint8_t(colours[k][0] / 4), uint8_t(colours[k][1] / 4),
                                                uint8_t(colours[k][2] / 4)};
  writePalette(objectColorIndex, 4, table);
}

void drawImagePixel(uint32_t x, uint32_t y, uint8_t colour, int8_t scale) {
  if (scale > 0) {
    putPixel(int(x / uint32_t(scale)), int(y / uint32_t(scale)), colour);
    return;
  }
  ScreenSpot spot;
  if (!imageSpot(x, y, scale, &spot)) return;
  setFillColor(colour);
  bar(spot.x1, spot.y1, spot.x2, spot.y2);
  setFillColor(0);  // the object pixels' colour, as drawAnalysisArea leaves it
}

void drawTrackedLine(const uint16_t* labels, uint32_t width, uint32_t lineNumber, int8_t scale) {
  if (scale > 0) {
    uint32_t s = uint32_t(scale);
    if (lineNumber % s != 0) return;
    int y = int(lineNumber / s);
    if (y > graphMaxY()) return;
    for (uint32_t x = s; x <= width; x += s) {
      if (labels[x] >= 2) putPixel(int(x / s), y, 0);
    }
    return;
  }
  ScreenSpot spot;
  for (uint32_t x = 1; x <= width; ++x) {
    if (labels[x] >= 2 && imageSpot(x, lineNumber, scale, &spot)) bar(spot.x1, spot.y1, spot.x2, spot.y2);
  }
}
