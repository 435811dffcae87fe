// A packed binary row of the analysis (core/bitrows.h) as bytes of 0 and 1,
// eight pixels at a time from a table, and back: the thinning and the
// distance transform keep their rows as such bytes.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "core/bitrows.h"

// The eight bytes (0 or 1, the lowest bit first) of each value of a byte.
constexpr std::array<uint64_t, 256> makeByteMasks() {
  std::array<uint64_t, 256> table{};
  for (int b = 0; b < 256; ++b)
    for (int k = 0; k < 8; ++k)
      if (b & (1 << k)) table[std::size_t(b)] |= uint64_t(1) << (8 * k);
  return table;
}
inline constexpr std::array<uint64_t, 256> byteMasks = makeByteMasks();

// bytes[0] to bytes[width + 1] from the row's columns 0 to width + 1 (bytes
// holds width + 2).
inline void maskBytes(const uint64_t* row, uint8_t* bytes, uint32_t width) {
  uint32_t c = 0;
  for (; c + 8 <= width + 2; c += 8) {
    const uint64_t eight = byteMasks[(row[c >> 6] >> (c & 63)) & 0xFF];  // c is a multiple of 8
    std::memcpy(bytes + c, &eight, sizeof eight);
  }
  for (; c <= width + 1; ++c) bytes[c] = uint8_t(bitAt(row, c));
}

// The row from bytes[1] to bytes[width] (any byte but 0 an object pixel).
inline void packMaskBytes(const uint8_t* bytes, uint32_t width, uint64_t* row) {
  fillBitRow(width, row, [bytes](uint32_t at, uint32_t n) {
    uint64_t bits = 0;
    for (uint32_t i = 0; i < n; ++i) bits |= uint64_t(bytes[1 + at + i] != 0) << i;
    return bits;
  });
}
