/*
 * Works out which pixels of a row survive a mask: inside the kept rectangle and outside the
 * excluded ones. The same rule is carried out twice, as a list of spans (keptSpans, which
 * keptPixels adds up) and as bits cleared in a packed row (maskBitRow), so a change to one has to
 * be made in the other. Spans are not clipped to the image's width; keptPixels does that itself.
 */
#include "binary/rowmask.h"

#include <algorithm>

#include "core/bitrows.h"

namespace {

// The subtraction runs only once row >= top is known, so it cannot wrap, and top + height is never
// formed. A height of 0 holds no row.
bool holdsRow(const PixelRect& r, uint32_t row) { return row >= r.top && row - r.top < r.height; }

// Clears pixel columns [from, to) of a packed row: pixel i is column i + 1.
void clearPixels(uint64_t* bits, uint32_t from, uint32_t to) {
  for (uint32_t column = from + 1; column < to + 1;) {
    const uint32_t word = column >> 6, bit = column & 63;
    const uint32_t n = std::min<uint32_t>(64 - bit, to + 1 - column);
    // Shifting a 64-bit value by 64 is undefined, hence the separate case for a full word.
    // Clearing [0, 70) takes columns 1 to 63 of word 0 (n = 63), then columns 64 to 70 of word 1
    // (n = 7).
    const uint64_t ones = n == 64 ? ~uint64_t(0) : ((uint64_t(1) << n) - 1) << bit;
    bits[word] &= ~ones;
    column += n;
  }
}

}  // namespace

void keptSpans(const RowMask& mask, uint32_t row, std::vector<uint32_t>& spans) {
  spans.clear();
  if (!holdsRow(mask.keep, row) || mask.keep.width == 0) return;
  spans.push_back(mask.keep.left);
  spans.push_back(mask.keep.left + mask.keep.width);
  for (const PixelRect& x : mask.excluded) {
    if (!holdsRow(x, row) || x.width == 0) continue;
    const uint32_t from = x.left, to = x.left + x.width;
    // cut [from, to) out of every span
    for (std::size_t k = 0; k < spans.size();) {
      const uint32_t a = spans[k], b = spans[k + 1];
      if (to <= a || from >= b) {
        k += 2;
      } else if (from <= a && to >= b) {
        spans.erase(spans.begin() + long(k), spans.begin() + long(k) + 2);
      } else if (from > a && to < b) {
        // The rectangle lies strictly inside the span and splits it: 10 to 50 less 20 to 30 leaves
        // 10 to 20 and 30 to 50. Both pieces are already clear of this rectangle, so k passes over
        // the two.
        spans[k + 1] = from;
        spans.insert(spans.begin() + long(k) + 2, {to, b});
        k += 4;
      } else if (from <= a) {
        spans[k] = to;
        k += 2;
      } else {
        spans[k + 1] = from;
        k += 2;
      }
    }
  }
}

uint64_t keptPixels(const RowMask& mask, uint32_t width, uint32_t height) {
  uint64_t pixels = 0;
  std::vector<uint32_t> spans;
  // The sum is taken in 64 bits so that a tall region cannot wrap; the smaller of it and height
  // fits 32 bits again.
  const uint32_t last = std::min<uint64_t>(height, uint64_t(mask.keep.top) + mask.keep.height);
  for (uint32_t row = mask.keep.top; row < last; ++row) {
    keptSpans(mask, row, spans);
    for (std::size_t k = 0; k < spans.size(); k += 2) pixels += std::min(spans[k + 1], width) - std::min(spans[k], width);
  }
  return pixels;
}

void maskBitRow(const RowMask& mask, uint32_t row, uint64_t* bits, uint32_t width) {
  const PixelRect& keep = mask.keep;
  if (!holdsRow(keep, row)) {
    clearBits(bits, width);
    return;
  }
  if (keep.left > 0) clearPixels(bits, 0, std::min(keep.left, width));
  if (uint64_t(keep.left) + keep.width < width) clearPixels(bits, keep.left + keep.width, width);
  for (const PixelRect& x : mask.excluded)
    if (holdsRow(x, row) && x.left < width) clearPixels(bits, x.left, uint32_t(std::min<uint64_t>(width, uint64_t(x.left) + x.width)));
}
