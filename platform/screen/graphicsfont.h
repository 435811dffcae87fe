// The font of the graphics screen's text: a packaged monospaced TrueType
// font (DejaVu Sans Mono) rendered by FreeType without anti-aliasing, one
// glyph per code page 437 character, centred in a character cell of
// 8 x 8 times the text size pixels.
#pragma once

#include <cstdint>
#include <vector>

// The glyph of ch in a cell of cell x cell pixels: cell rows of cell bytes
// each, then cell / 4 more rows for descenders; 1 where the glyph is drawn.
// Empty when no font could be loaded (text is then not drawn). Glyphs are
// rendered once and kept.
const std::vector<uint8_t>& glyphMask(uint8_t ch, int cell);

// The font file in use ('' when none was found).
const char* graphicsFontPath();
