// Thresholding image lines into binary lines, and the binary operations
// (dilation, erosion, opening, closing) over the rolling window of six line
// buffers, app.lineWindow[1..6]:
//
//   1 previous line (labels written by the tracker)
//   2 current line, to be tracked next (0 and 1)
//   3 row above slot 4, after both passes
//   4 second-pass row, becomes the current line
//   5 first-pass row
//   6 incoming row, just read and thresholded
//
// Inside slots 3 to 6 bit 0 is the pixel's binary value; the higher bits
// are the marks a pass leaves on the pixels it changed (1, 3 and 5), so
// that no pass counts its own changes. Everything works in place.
#pragma once

#include <cstdint>

// 1 where lowerThreshold <= v <= upperThreshold, else 0, at indices 1 to width.
void thresholdLine(uint16_t* line);

// One step of app.settings.binaryOperation on app.lineWindow; leaves the
// next line to be tracked in slot 2.
void applyBinaryOperation();

// The two passes, on slot 5 (first pass) or slot 4 (second pass).
void dilatePass(int slot);
void erodePass(int slot);

// Sets a line to 0 at indices 0 to width + 1.
void clearLine(uint16_t* line);

// Copies indices 1 to width.
void copyLine(uint16_t* to, const uint16_t* from);

// The shift between two steps: slot 4 into slot 3, then 5 into 4, then 6
// into 5 (values copied, each slot keeps its buffer).
void shiftWindow();
