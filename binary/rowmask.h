// The pixels of an image that count: a region of interest (a rectangle;
// the pixels outside it are background) and rectangles excluded from it
// (their pixels background too, a label lying on the glass). Applied to
// each packed binary row (core/bitrows.h) before the binary operation and
// the tracker, and to the rows Otsu's histogram counts, so that only the
// pixels inside count. Nothing is allocated per row.
#pragma once

#include <cstdint>
#include <vector>

// A rectangle of pixels from the image's top-left corner: columns left to
// left + width - 1, rows top to top + height - 1 (from 0).
struct PixelRect {
  uint32_t left = 0, top = 0, width = 0, height = 0;
};

struct RowMask {
  PixelRect keep;                   // the region: the whole image when none was given
  std::vector<PixelRect> excluded;  // within or across it
};

// The pixels of the image of width columns that the mask keeps, excluded
// ones (each counted once where rectangles overlap) taken off.
uint64_t keptPixels(const RowMask& mask, uint32_t width, uint32_t height);

// Clears the pixels of row (from 0) that the mask does not keep, in a
// packed row of width pixels.
void maskBitRow(const RowMask& mask, uint32_t row, uint64_t* bits, uint32_t width);

// The kept spans of a row: [from, to) pairs of pixel columns (from 0), in
// order, into spans (cleared first; its capacity stays for the next row).
void keptSpans(const RowMask& mask, uint32_t row, std::vector<uint32_t>& spans);
