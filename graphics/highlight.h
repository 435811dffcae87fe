// Threshold by highlighting, the drawing side: the colours of the display
// levels (five palette styles, five highlight colours), the side panel with
// its texts and legend, the one streaming pass that draws the image in
// display levels and counts their histogram, and the histogram's bars.
//
// Display levels: an 8-bit value v is drawn in colour v, except that 0 is
// drawn as 1 and 255 as 254 (colour 0 is the black background, 255 the
// white of frames and text); a 4-bit value v in colour v + 1. Moving a
// threshold rewrites colour registers only, so the picture recolours at
// once without being drawn again.
#pragma once

#include <array>
#include <cstdint>

#include "image/imagepass.h"
#include "platform/screen/graphics.h"

// ---- levels -------------------------------------------------------------------

struct LevelScale {
  uint16_t maxLevel;   // 255 (8-bit) or 16 (4-bit)
  uint16_t levelStep;  // grey levels a display level stands for: 1 or 16
  uint16_t minUpper;   // lowest upper level: 0 (8-bit) or 1 (4-bit)
  bool fourBit;
};
LevelScale levelScale(uint8_t bitsPerSample);

// The display level of a pixel value.
inline uint16_t displayLevel(uint16_t value, bool fourBit) {
  if (fourBit) return uint16_t(value + 1);
  return value == 0 ? 1 : value >= 255 ? 254 : value;
}

// ---- the work palette ------------------------------------------------------------

// The colours being shown while thresholds are chosen.
extern PaletteTable workPalette;

// The display's choice of colours, kept for the run (not saved): the
// palette style and the highlight colour, 1 to 5 each.
extern uint8_t paletteStyle;
extern uint8_t highlightColor;

// Sets entry index of workPalette to the colour of level in the palette
// style paletteStyle (a level above 255 counts as 254).
void levelColor(int index, int level);

// Sets entry index to the highlight colour highlightColor (1 white,
// 2 red, 3 green, 4 blue, 5 black); entries 0 and 255 are never changed.
void highlightLevel(int index);

// The logarithmic ramp round(ln(1 + (e - 1) k / d) * 63): 0 at k = 0, 63 at k = d.
uint8_t logRamp(int k, int d);

// workPalette for a display: every level in its style colour, 4-bit also
// entry 255 as level 255, and the levels lower to upper highlighted.
void buildWorkPalette(const LevelScale& scale, int lower, int upper);

// ---- the display -------------------------------------------------------------------

// The side panel at x 750 to screenMaxX: its frame, the title, the keys,
// and the legend of the levels (the highest at the top).
void drawSidePanel(const LevelScale& scale, int screenMaxX, int screenMaxY);

// One count per display level 0 to 255.
using LevelHistogram = std::array<uint32_t, 256>;

// Where the selection is shown: below the panel's frame, in its column.
constexpr int selectionTop = 470;

// The thresholds the selection stands for (display levels lower to upper,
// as Enter would take them) and the share of the image's pixels they
// select, below the panel's frame; drawn again after every key.
void drawSelection(const LevelScale& scale, int lower, int upper, const LevelHistogram& histogram, int screenMaxX,
                   int screenMaxY);

// Called before each row of the pass (the keyboard poll); may not return.
using RowPoll = void (*)();

// The image pass: clears the histogram area, then reads every row of the
// current image (currentImage(): its file through line window slot 1), turns
// each value into its display level, counts it and draws it at the scale
// in the viewport (2, 2)-(748, screenMaxY - 2). false: the display fails
// (the image could not be opened, or a row below 90% of the height could
// not be read). The image file is closed on return.
bool drawImagePass(const LevelScale& scale, int8_t displayScale, int screenMaxX, int screenMaxY,
                   LevelHistogram& histogram, RowPoll poll);

// How often each pixel value (0 to 65535, as the line reader delivers it)
// was met by the last image pass: the histogram Otsu's method splits.
using ValueCounts = std::array<uint32_t, 65536>;
const ValueCounts& lastPassValueCounts();

// The histogram's bars, growing leftwards from x = 146 beside the legend
// row of each level, 128 pixels for the largest count.
void drawHistogram(const LevelScale& scale, const LevelHistogram& histogram, int screenMaxX, int screenMaxY);
