// The graphics screen as a PNG (libpng): each palette index through its
// colour register, 6-bit components widened to 8 bits (63 becomes 255).
#include <png.h>

#include <cstdio>

#include "platform/screen/graphics.h"

bool saveScreenPng(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(file);
    return false;
  }
  // libpng reports errors by longjmp; this function keeps no C++ objects
  // alive across it but the row, declared before the jump point
  std::vector<png_byte> row(std::size_t(graphicsWidth) * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, graphicsWidth, graphicsHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const PaletteTable& colours = screenPalette();
  const std::vector<uint8_t>& indices = screenIndices();
  auto widen = [](uint8_t v) { return png_byte((v << 2) | (v >> 4)); };
  for (int y = 0; y < graphicsHeight; ++y) {
    for (int x = 0; x < graphicsWidth; ++x) {
      const PaletteEntry& e = colours[indices[std::size_t(y) * graphicsWidth + std::size_t(x)]];
      row[std::size_t(x) * 3] = widen(e.red);
      row[std::size_t(x) * 3 + 1] = widen(e.green);
      row[std::size_t(x) * 3 + 2] = widen(e.blue);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  bool ok = std::fclose(file) == 0;
  return ok;
}
