// Binary images written as text for the tests: one string a line, '#' an
// object pixel and anything else background.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bitmap = std::vector<std::vector<uint8_t>>;  // [line][column], 0 or 1

inline Bitmap bitmapFromText(const std::vector<std::string>& rows) {
  Bitmap image;
  for (const std::string& row : rows) {
    std::vector<uint8_t> line;
    for (char c : row) line.push_back(c == '#' ? 1 : 0);
    image.push_back(line);
  }
  return image;
}

// The other way: '#' for an object pixel, '.' for background.
inline std::vector<std::string> textFromBitmap(const Bitmap& image) {
  std::vector<std::string> rows;
  for (const auto& line : image) {
    std::string row;
    for (uint8_t v : line) row += v ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}
