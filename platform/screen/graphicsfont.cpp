// Glyphs of the graphics text from DejaVu Sans Mono (Debian's
// fonts-dejavu-core) through FreeType, rendered monochrome so that the
// text is in exactly one palette colour. The em is 5/4 of the cell and the
// baseline 15/16 of the way down it, which keeps capitals and descenders
// of a line inside the 20-pixel rows the side panel's texts are set in.
#include "platform/screen/graphicsfont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cstdio>
#include <map>
#include <string>

#include "platform/console/console.h"

namespace {

const char* const fontCandidates[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/dejavu/DejaVuSansMono.ttf",
};

FT_Library library = nullptr;
FT_Face face = nullptr;
const char* fontPath = "";
bool tried = false;

bool loadFont() {
  if (tried) return face != nullptr;
  tried = true;
  if (FT_Init_FreeType(&library) != 0) return false;
  for (const char* path : fontCandidates) {
    if (FT_New_Face(library, path, 0, &face) == 0) {
      fontPath = path;
      return true;
    }
    face = nullptr;
  }
  return false;
}

// The Unicode code point of a code page 437 character.
uint32_t codePointOf(uint8_t ch) {
  const auto* s = reinterpret_cast<const unsigned char*>(cp437ToUtf8(ch));
  uint32_t cp = s[0];
  int more = 0;
  if (cp >= 0xF0) { cp &= 0x07; more = 3; }
  else if (cp >= 0xE0) { cp &= 0x0F; more = 2; }
  else if (cp >= 0xC0) { cp &= 0x1F; more = 1; }
  for (int i = 1; i <= more && s[i] != 0; ++i) cp = (cp << 6) | (s[i] & 0x3F);
  return cp;
}

std::vector<uint8_t> render(uint8_t ch, int cell) {
  int rows = cell + cell / 4;
  std::vector<uint8_t> mask(std::size_t(cell) * std::size_t(rows), 0);
  if (ch == ' ' || ch == 0 || ch == 255) return mask;
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(cell * 5 / 4));
  if (FT_Load_Char(face, codePointOf(ch), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) {
    return mask;
  }
  const FT_GlyphSlot g = face->glyph;
  const FT_Bitmap& bm = g->bitmap;
  int advance = int(g->advance.x >> 6);
  int originX = (cell - advance) / 2 + g->bitmap_left;
  int originY = cell * 15 / 16 - g->bitmap_top;
  for (unsigned r = 0; r < bm.rows; ++r) {
    const unsigned char* row = bm.buffer + std::ptrdiff_t(r) * bm.pitch;
    for (unsigned c = 0; c < bm.width; ++c) {
      if ((row[c >> 3] & (0x80 >> (c & 7))) == 0) continue;
      int x = originX + int(c), y = originY + int(r);
      if (x >= 0 && x < cell && y >= 0 && y < rows) mask[std::size_t(y) * std::size_t(cell) + std::size_t(x)] = 1;
    }
  }
  return mask;
}

}  // namespace

const std::vector<uint8_t>& glyphMask(uint8_t ch, int cell) {
  static const std::vector<uint8_t> none;
  static std::map<int, std::array<std::vector<uint8_t>, 256>> cache;
  if (!loadFont()) return none;
  std::vector<uint8_t>& slot = cache[cell][ch];
  if (slot.empty()) slot = render(ch, cell);
  return slot;
}

const char* graphicsFontPath() {
  loadFont();
  return fontPath;
}
