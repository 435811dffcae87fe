// The graphics screen as a PNG: each palette index through its colour
// register, 6-bit components widened to 8 bits (63 becomes 255).
#include <cstdio>

#include "platform/screen/graphics.h"
#include "platform/screen/pngwriter.h"

namespace {

// Row callback for writePng. The user pointer goes unused because palette and indices come from
// the screen's own global state; bytes must have room for graphicsWidth x 3.
void screenRow(void*, uint32_t y, uint8_t* bytes) {
  const PaletteTable& colours = screenPalette();
  const std::vector<uint8_t>& indices = screenIndices();
  // The top two bits refill the low ones: 32 gives 128 | 2 = 130, and 0 stays 0.
  auto widen = [](uint8_t v) { return uint8_t((v << 2) | (v >> 4)); };
  for (int x = 0; x < graphicsWidth; ++x) {
    const PaletteEntry& e = colours[indices[std::size_t(y) * graphicsWidth + std::size_t(x)]];
    bytes[std::size_t(x) * 3] = widen(e.red);
    bytes[std::size_t(x) * 3 + 1] = widen(e.green);
    bytes[std::size_t(x) * 3 + 2] = widen(e.blue);
  }
}

}  // namespace

bool saveScreenPng(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  PngPicture picture;
  picture.width = graphicsWidth;
  picture.height = graphicsHeight;
  picture.row = screenRow;
  std::string error;
  const bool written = writePng(file, picture, &error);
  // fclose comes first in the test so that the file is closed even after a failed write; its own
  // failure counts too, since buffered bytes may only be written then.
  return std::fclose(file) == 0 && written;
}
