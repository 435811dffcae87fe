// The one PNG writer (libpng) of the programs: the graphics screen's
// picture and the overlay of an analysis. The rows are asked for one at a
// time, so that a picture is never held a second time in its PNG form.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

struct PngPicture {
  uint32_t width = 0, height = 0;
  // 8-bit palette indices with these 256 colours (768 bytes, red, green,
  // blue); nullptr: 8-bit RGB
  const uint8_t* palette = nullptr;
  // the fastest deflate and no filter: a large picture in a fraction of the
  // time libpng's default takes, for a little more bytes
  bool fast = false;
  std::vector<std::pair<const char*, const char*>> text;  // tEXt chunks: key, text
  // fills row y: width indices, or width x 3 bytes of RGB
  void (*row)(void* user, uint32_t y, uint8_t* bytes) = nullptr;
  void* user = nullptr;
};

// Writes the picture to file, which the caller opened and closes. false:
// *error says why (the system's error, libpng's, or out of memory).
bool writePng(std::FILE* file, const PngPicture& picture, std::string* error);
