// Threshold by highlighting, the drawing side. The image pass streams the
// image once, row by row through one line buffer, so its memory is bounded
// by the width; it counts each row's values by value and draws
// only the pixels that reach the screen (every s-th of every s-th row when
// the image is reduced), so its time is about one read of the file.
#include "graphics/highlight.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/state.h"
#include "graphics/display.h"
#include "image/imagepass.h"
#include "image/linereader.h"

uint8_t paletteStyle = 1;
uint8_t highlightColor = 1;
PaletteTable workPalette{};

LevelScale levelScale(uint8_t bitsPerSample) {
  if (bitsPerSample == 4) return {16, 16, 1, true};
  return {255, 1, 0, false};
}

uint8_t logRamp(int k, int d) {
  return uint8_t(std::lround(std::log(1.0 + 1.718281828459 * double(k) / double(d)) * 63.0));
}

namespace {

PaletteEntry rgb(int r, int g, int b) { return {uint8_t(r), uint8_t(g), uint8_t(b)}; }

constexpr PaletteEntry black{0, 0, 0}, white{63, 63, 63};

PaletteEntry spectrum(int level) {
  if (level == 0) return black;
  if (level <= 49) return rgb(logRamp(49 - level, 48), 0, 63);
  if (level <= 99) return rgb(0, logRamp(level - 50, 49), 63);
  if (level <= 149) return rgb(0, 63, logRamp(149 - level, 49));
  if (level <= 199) return rgb(logRamp(level - 150, 49), 63, 0);
  if (level <= 254) return rgb(63, logRamp(254 - level, 54), 0);
  return white;
}

// "div" truncates towards zero, as C++ division does: level 1 of the heat
// style is (1 - 2) * 63 div 82 = 0
PaletteEntry heat(int level) {
  if (level == 0) return black;
  if (level <= 83) return rgb((level - 2) * 63 / 82, 0, 0);
  if (level <= 167) return rgb(63, (level - 85) * 63 / 83, 0);
  if (level <= 254) return rgb(63, 63, (level - 168) * 63 / 86);
  return white;
}

PaletteEntry grey(int level) {
  return rgb(std::min(63, level / 4), std::min(63, (level + 1) / 4), std::min(63, (level - 2) / 4));
}

}  // namespace

void levelColor(int index, int level) {
  if (index < 0 || index > 255) return;
  if (level > 255) level = 254;
  PaletteEntry colour;
  switch (paletteStyle) {
    case 2: colour = heat(level); break;
    case 3: colour = grey(level); break;
    case 4: colour = level < 255 ? black : white; break;
    case 5: colour = index == 0 ? black : index == 255 ? white : rgb(63, 31, 45); break;
    default: colour = spectrum(level); break;
  }
  workPalette[std::size_t(index)] = colour;
}

void highlightLevel(int index) {
  if (index <= 0 || index >= 255) return;
  static const PaletteEntry colours[6] = {white, white, {63, 0, 0}, {0, 63, 0}, {0, 0, 63}, black};
  workPalette[std::size_t(index)] = colours[highlightColor <= 5 ? highlightColor : 1];
}

void buildWorkPalette(const LevelScale& scale, int lower, int upper) {
  for (int i = 0; i <= scale.maxLevel; ++i) levelColor(i, i * scale.levelStep);
  if (scale.fourBit) levelColor(255, 255);
  for (int i = lower; i <= upper; ++i) highlightLevel(i);
}

// ---- the side panel ---------------------------------------------------------------

void drawSidePanel(const LevelScale& scale, int screenMaxX, int screenMaxY) {
  setColor(255);
  setViewport(750, 0, screenMaxX, screenMaxY);
  setLineThickness(3);
  rectangle(1, 1, 272, 450);
  setLineThickness(1);
  outTextXY(50, 10, "T", 3);
  outTextXY(75, 17, "hreshold", 2);
  outTextXY(20, 45, "by Highlighting", 2);
  outTextXY(50, 80, "Upper: \x18, \x19", 2);  // up and down arrows
  outTextXY(50, 100, "Lower: \x1B, \x1A", 2);  // left and right arrows
  outTextXY(30, 120, "Palettes: 1..0", 2);
  outTextXY(30, 140, "O: Otsu", 2);
  if (scale.fourBit) {
    outTextXY(200, 160, "15", 2);
    outTextXY(200, 408, " 0", 2);
    for (int k = 0; k <= 15; ++k) {
      setFillColor(uint8_t(16 - k));
      bar(150, 165 + 16 * k, 190, 181 + 16 * k);
    }
  } else {
    outTextXY(200, 150, "255", 2);
    outTextXY(200, 405, " 0", 2);
    for (int k = 1; k <= 254; ++k) {
      setFillColor(uint8_t(255 - k));
      bar(150, 166 + k, 190, 166 + k);
    }
  }
}

void drawSelection(const LevelScale& scale, int lower, int upper, const LevelHistogram& histogram, int screenMaxX,
                   int screenMaxY) {
  // the thresholds as Enter takes them: display levels back to values
  const int lowerValue = scale.fourBit ? lower - 1 : lower == 1 ? 0 : lower;
  const int upperValue = scale.fourBit ? upper - 1 : upper == 254 ? 255 : upper;
  uint64_t all = 0, selected = 0;
  for (int level = 0; level <= 255; ++level) {
    all += histogram[std::size_t(level)];
    if (level >= lower && level <= upper) selected += histogram[std::size_t(level)];
  }
  char share[32];
  std::snprintf(share, sizeof share, "Share: %.2f%%", all == 0 ? 0.0 : 100.0 * double(selected) / double(all));
  setViewport(750, 0, screenMaxX, screenMaxY);
  setFillColor(0);
  bar(10, selectionTop, 270, selectionTop + 70);
  setColor(255);
  outTextXY(30, selectionTop, "Upper: " + std::to_string(upperValue), 2);
  outTextXY(30, selectionTop + 24, "Lower: " + std::to_string(lowerValue), 2);
  outTextXY(30, selectionTop + 48, share, 2);
}

// ---- the image pass -------------------------------------------------------------------

namespace {

// the values of every row are counted here and turned into levels at the
// end of a pass; 32 bits hold the pixels of the largest image (32759 x 65535)
ValueCounts valueCounts;

// Draws row r (from 1) of display levels; only rows and pixels that reach
// the screen are looked at when the image is reduced.
void drawRow(const uint16_t* line, uint32_t width, uint32_t r, int8_t s, bool fourBit) {
  if (s > 0) {
    uint32_t step = uint32_t(s);
    if (r % step != 0) return;
    int y = int(r / step);
    for (uint32_t i = step; i <= width; i += step) putPixel(int(i / step), y, uint8_t(displayLevel(line[i], fourBit)));
    return;
  }
  ScreenSpot spot;
  for (uint32_t i = 1; i <= width; ++i) {
    imageSpot(i, r, s, &spot);
    if (spot.x1 > graphicsWidth) break;  // the rest of the row is off the screen
    setFillColor(uint8_t(displayLevel(line[i], fourBit)));
    bar(spot.x1, spot.y1, spot.x2, spot.y2);
  }
}

}  // namespace

const ValueCounts& lastPassValueCounts() { return valueCounts; }

bool drawImagePass(const LevelScale& scale, int8_t displayScale, int screenMaxX, int screenMaxY,
                   LevelHistogram& histogram, RowPoll poll) {
  setViewport(750, 0, screenMaxX, screenMaxY);
  setFillColor(0);
  bar(10, 164, 147, 425);
  histogram.fill(0);
  setViewport(2, 2, 748, screenMaxY - 2);
  uint16_t* line = currentImage().lineWindow[1];
  if (line == nullptr || !beginImagePass(currentImage())) {
    closeImageFile(currentImage());
    return false;
  }
  const uint32_t width = currentImage().image.width, height = currentImage().image.height;
  ValueCounts& counts = valueCounts;
  counts.fill(0);
  uint32_t r = 1;
  bool complete = true;
  for (; r <= height; ++r) {
    if (poll != nullptr) poll();
    if (!readImageLine(currentImage(), line)) {
      complete = false;
      break;
    }
    for (uint32_t i = 1; i <= width; ++i) ++counts[line[i]];
    drawRow(line, width, r, displayScale, scale.fourBit);
  }
  closeImageFile(currentImage());
  for (uint32_t v = 0; v < 65536; ++v) {
    if (counts[v] == 0) continue;
    uint16_t level = displayLevel(uint16_t(v), scale.fourBit);
    if (level <= 255) histogram[level] += counts[v];
  }
  if (!complete && r < uint32_t(0.9 * double(height))) return false;
  return true;
}

// ---- the histogram ------------------------------------------------------------------------

void drawHistogram(const LevelScale& scale, const LevelHistogram& histogram, int screenMaxX, int screenMaxY) {
  setViewport(750, 0, screenMaxX, screenMaxY);
  uint32_t maxCount = 1;
  for (int level = 0; level <= scale.maxLevel; ++level) maxCount = std::max(maxCount, histogram[std::size_t(level)]);
  auto barLength = [&](int level) {
    uint32_t count = histogram[std::size_t(level)];
    uint32_t c = uint32_t(uint64_t(count) * 128 / maxCount);
    return int(c == 0 && count != 0 ? 1 : c);
  };
  if (scale.fourBit) {
    for (int k = 1; k <= 16; ++k) {
      int v = 17 - k, c = barLength(v);
      if (c == 0) continue;
      setFillColor(uint8_t(v));
      bar(146 - c, 149 + 16 * k, 146, 165 + 16 * k);
    }
  } else {
    for (int k = 1; k <= 254; ++k) {
      int v = 255 - k, c = barLength(v);
      if (c == 0) continue;
      setFillColor(uint8_t(v));
      bar(146 - c, 166 + k, 146, 166 + k);
    }
  }
}
