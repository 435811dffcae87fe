#include "core/bitrows.h"

#include <cstring>

void clearBits(uint64_t* row, uint32_t width) { std::memset(row, 0, sizeof(uint64_t) * bitRowWords(width)); }

void packLine(const uint16_t* line, uint32_t width, uint64_t* row) {
  clearBits(row, width);
  for (uint32_t j = 1; j <= width; ++j)
    if (line[j] != 0) row[j >> 6] |= uint64_t(1) << (j & 63);
}

void unpackBits(const uint64_t* row, uint32_t width, uint16_t* line) {
  for (uint32_t j = 0; j <= width + 1; ++j) line[j] = uint16_t(bitAt(row, j));
}

void clearBorders(uint64_t* row, uint32_t width) {
  row[0] &= ~uint64_t(1);
  const uint32_t words = bitRowWords(width);
  const uint32_t past = width + 1;  // the first column to clear
  const uint32_t word = past >> 6;
  row[word] &= (uint64_t(1) << (past & 63)) - 1;
  for (uint32_t w = word + 1; w < words; ++w) row[w] = 0;
}
