// Binary rows packed 64 pixels to a word, the form in which a thresholded
// row travels from the reader through the binary operations to the
// tracker: bit j % 64 of word j / 64 is column j, for the columns 0 to
// width + 1 of the line buffers. Columns 0 and width + 1 are always
// background and so is every bit past them, so that a reader may take the
// word on either side of a pixel's without a test. A row of width w takes
// bitRowWords(w) words: those of its columns and one more past them.
#pragma once

#include <cstdint>

constexpr uint32_t bitRowWords(uint32_t width) { return uint32_t((uint64_t(width) + 2 + 63) / 64 + 1); }

inline bool bitAt(const uint64_t* row, uint32_t column) { return (row[column >> 6] >> (column & 63)) & 1; }

// Every word of the row 0.
void clearBits(uint64_t* row, uint32_t width);

// Fills row from width pixels taken 64 at a time: pixels(at, n) gives the
// pixels at to at + n - 1 (n at most 64) as the low bits of a word, pixel
// at + i in bit i, and pixel i goes to column i + 1. Bits that pixels sets
// at or above n are ignored; column 0 and every bit past the width are 0.
template <typename Pixels>
void fillBitRow(uint32_t width, uint64_t* row, Pixels pixels) {
  uint64_t carry = 0;  // the top bit of the last word's pixels: the next word's column 0 bit
  uint32_t w = 0;
  for (uint32_t at = 0; at < width; at += 64, ++w) {
    const uint32_t n = width - at < 64 ? width - at : 64;
    uint64_t bits = pixels(at, n);
    if (n < 64) bits &= (uint64_t(1) << n) - 1;
    row[w] = (bits << 1) | carry;
    carry = bits >> 63;
  }
  row[w++] = carry;
  for (const uint32_t words = bitRowWords(width); w < words; ++w) row[w] = 0;
}

// row from line[1] to line[width] (any value but 0 an object pixel).
void packLine(const uint16_t* line, uint32_t width, uint64_t* row);

