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

// row from line[1] to line[width] (any value but 0 an object pixel).
void packLine(const uint16_t* line, uint32_t width, uint64_t* row);

// line[0] to line[width + 1] from row: 1 for an object pixel, else 0.
void unpackBits(const uint64_t* row, uint32_t width, uint16_t* line);

// Clears column 0 and every bit from column width + 1 to the end of the
// row's words, leaving columns 1 to width as they are.
void clearBorders(uint64_t* row, uint32_t width);
