// The mask of a region and the rectangles excluded from it, against a
// pixel-by-pixel reference: rectangles inside, on the edge, overlapping,
// across the region and outside it, on rows of several words.
#include <gtest/gtest.h>

#include <vector>

#include "binary/rowmask.h"
#include "core/bitrows.h"

namespace {

// Checks three views of one RowMask against kept(), which decides each pixel straight from the
// rectangles. For each row, maskBitRow clears bits in a row filled with ones and keptSpans lists
// the kept ranges. The reference count gathered over all rows is then compared with keptPixels.
bool inside(const PixelRect& r, uint32_t x, uint32_t y) {
  // Subtracting after the >= test avoids left + width, which could wrap in uint32_t; left 3 and
  // width 130 accept 3 to 132.
  return x >= r.left && x - r.left < r.width && y >= r.top && y - r.top < r.height;
}

bool kept(const RowMask& m, uint32_t x, uint32_t y) {
  if (!inside(m.keep, x, y)) return false;
  for (const PixelRect& e : m.excluded)
    if (inside(e, x, y)) return false;
  return true;
}

}  // namespace

TEST(RowMask, KeepsWhatTheRectanglesLeave) {
  const uint32_t width = 150, height = 12;
  struct Case {
    const char* id;
    RowMask mask;
  };
  const Case cases[] = {
      {"whole image", {{0, 0, width, height}, {}}},
      {"region only", {{3, 2, 130, 7}, {}}},
      {"one inside", {{3, 2, 130, 7}, {{10, 3, 60, 2}}}},
      {"on the left and right edges", {{3, 2, 130, 7}, {{0, 0, 5, 12}, {120, 4, 30, 3}}}},
      {"overlapping", {{0, 0, width, height}, {{10, 0, 70, 6}, {40, 3, 70, 6}, {60, 5, 4, 1}}}},
      {"across the words", {{0, 0, width, height}, {{63, 1, 2, 9}, {127, 0, 1, 12}, {64, 2, 64, 1}}}},
      {"outside the region", {{50, 2, 20, 3}, {{0, 8, 150, 4}, {100, 0, 40, 12}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::vector<uint64_t> bits(bitRowWords(width));
    std::vector<uint32_t> spans;
    uint64_t count = 0;
    for (uint32_t y = 0; y < height; ++y) {
      std::fill(bits.begin(), bits.end(), 0);
      fillBitRow(width, bits.data(), [](uint32_t, uint32_t) { return ~uint64_t(0); });
      maskBitRow(c.mask, y, bits.data(), width);
      // spans is reused without clearing, so keptSpans has to replace the previous row's ranges.
      keptSpans(c.mask, y, spans);
      for (uint32_t x = 0; x < width; ++x) {
        bool inSpan = false;
        // Spans are start and end pairs, end excluded.
        for (std::size_t k = 0; k < spans.size(); k += 2) inSpan |= x >= spans[k] && x < spans[k + 1];
        // Pixel x sits at bit x + 1, so pixel 63 is bit 64.
        EXPECT_EQ(bitAt(bits.data(), x + 1), kept(c.mask, x, y)) << x << "," << y;
        EXPECT_EQ(inSpan, kept(c.mask, x, y)) << x << "," << y;
        count += kept(c.mask, x, y);
      }
      // The bits on either side of the pixels must stay clear although the fill supplies ones.
      EXPECT_FALSE(bitAt(bits.data(), 0));
      EXPECT_FALSE(bitAt(bits.data(), width + 1));
    }
    // Overlaps count once: "overlapping" excludes 420 + 420 - 120 = 720 of 1800 pixels, leaving
    // 1080.
    EXPECT_EQ(keptPixels(c.mask, width, height), count);
  }
}
