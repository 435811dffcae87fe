// The image on the graphics screen: the scale at which an image fits a
// screen area, and the analysis display (the image area in white, each
// tracked line's object pixels drawn in colour 0 at that scale).
//
// These are drawing functions on plain data; the analysis plugs them into
// its hooks. They draw with the graphics operations of platform/screen/graphics.h
// and expect the mode to be shown.
#pragma once

#include <cstdint>

// ---- scale ------------------------------------------------------------------

// The displayScale for an image of width x height in an area of
// areaWidth x areaHeight screen pixels: n > 0 shows every n-th pixel of
// every n-th row (the smallest whole reduction that makes the image
// strictly smaller than the area), n < 0 makes each pixel a -n x -n block
// (the largest whole enlargement that fits), 1 shows it as it is. A zero
// size counts as 1, and the result is kept within -127 to 127, so that any
// arguments give a usable scale.
int8_t computeDisplayScale(uint32_t width, uint32_t height, uint32_t areaWidth, uint32_t areaHeight);

// Where image pixel (x, y), both from 1, is drawn at scale s: for s > 0 the
// pixel (x div s, y div s) when both are multiples of s (false otherwise);
// for s <= 0 the block (x*m, y*m)-((x+1)*m, (y+1)*m), m = -s, corners
// included.
struct ScreenSpot {
  int x1, y1, x2, y2;
};
bool imageSpot(uint32_t x, uint32_t y, int8_t scale, ScreenSpot* spot);

// ---- the analysis display ------------------------------------------------------

// Prepares the screen for an analysis: viewport the whole screen, drawing
// and fill colour 15, the image area (1, 1)-(width div s, height div s)
// for s > 0, or (1, 1)-((width + 1) * m, (height + 1) * m) for s <= 0
// (m = -s: the last pixel's block ends there), filled white, then fill
// colour 0 for the object pixels.
void drawAnalysisArea(uint32_t width, uint32_t height, int8_t scale);

// The colour registers of the objects and of the skeleton drawn over them
// after an analysis with the root traits, and their four colours (8-bit
// red, green and blue, kept in the registers' 6 bits).
constexpr uint8_t objectColorIndex = 249, skeletonColorIndex = 250, tipColorIndex = 251, branchColorIndex = 252;
void setSkeletonColours(const uint8_t objects[3], const uint8_t skeleton[3], const uint8_t tip[3],
                        const uint8_t branch[3]);

// The object pixels drawn (colour 0) in the analysis area of an image of
// this size at the scale take the objects' register, so that a skeleton in
// the overlay's black shows over them.
void recolourObjects(uint32_t width, uint32_t height, int8_t scale);

// Draws image pixel (x, y), both from 1, in colour at the scale: for s > 0
// the pixel (x div s, y div s), whatever the remainders; for s <= 0 its
// block, as imageSpot gives it.
void drawImagePixel(uint32_t x, uint32_t y, uint8_t colour, int8_t scale);

// Draws the object pixels of line lineNumber (from 1): labels[x] >= 2 at x
// from 1 to width is an object pixel, drawn in colour 0 at the scale.
void drawTrackedLine(const uint16_t* labels, uint32_t width, uint32_t lineNumber, int8_t scale);
