// Thresholding and the binary passes on packed rows.
//
// A pass takes 64 pixels at a time: the eight neighbours of every pixel of
// a word are eight words (the three rows, each also shifted a column left
// and right), added bit by bit (each bit position its own count) into four
// bit planes, and compared with the coefficient in the same way. Words with
// nothing to decide are skipped: for dilation, those whose three rows are
// background along with the columns on either side; for erosion, those
// without an object pixel.
#include "binary/binaryops.h"

#include <cstring>

#include "core/bitrows.h"
#include "core/settingsrecord.h"

namespace {

typedef uint16_t U16x8 __attribute__((vector_size(16)));

inline void fullAdd(uint64_t a, uint64_t b, uint64_t c, uint64_t& sum, uint64_t& carry) {
  const uint64_t t = a ^ b;
  sum = t ^ c;
  carry = (a & b) | (t & c);
}

// Bit i: whether at least `coefficient` of the eight words have bit i set.
inline uint64_t atLeast(const uint64_t (&x)[8], int coefficient) {
  if (coefficient <= 0) return ~uint64_t(0);
  if (coefficient > 8) return 0;
  uint64_t s0, c0, s1, c1;
  fullAdd(x[0], x[1], x[2], s0, c0);
  fullAdd(x[3], x[4], x[5], s1, c1);
  const uint64_t s2 = x[6] ^ x[7], c2 = x[6] & x[7];
  uint64_t ones, k1, t2, t4;
  fullAdd(s0, s1, s2, ones, k1);  // weight 1, and a carry of weight 2
  fullAdd(c0, c1, c2, t2, t4);    // weight 2, and a carry of weight 4
  const uint64_t twos = t2 ^ k1, u4 = t2 & k1;
  const uint64_t fours = t4 ^ u4, eights = t4 & u4;
  // count >= coefficient, from the highest plane down: greater as soon as a
  // plane has a 1 where the coefficient has a 0 and the planes above agreed
  const uint64_t planes[4] = {ones, twos, fours, eights};
  uint64_t greater = 0, equal = ~uint64_t(0);
  for (int b = 3; b >= 0; --b) {
    if ((coefficient >> b) & 1) {
      equal &= planes[b];
    } else {
      greater |= equal & planes[b];
      equal &= ~planes[b];
    }
  }
  return greater | equal;
}

// One pass over a row: mid's pixels at the columns of inner change when
// enough of their neighbours qualify, the neighbours being the object pixels
// (dilation, which sets background pixels) or the background pixels
// (erosion, which clears object pixels) of above, mid and below.
template <bool dilation>
void runPass(const uint64_t* above, const uint64_t* mid, const uint64_t* below, uint64_t* out,
             const uint64_t* inner, uint32_t words, int coefficient) {
  const uint64_t flip = dilation ? 0 : ~uint64_t(0);  // erosion counts the background
  const bool skipEmpty = !dilation || coefficient >= 1;
  for (uint32_t w = 0; w < words; ++w) {
    const uint64_t m = mid[w];
    if (skipEmpty) {
      if constexpr (dilation) {
        const uint64_t any = above[w] | m | below[w];
        const uint64_t before = w > 0 ? (above[w - 1] | mid[w - 1] | below[w - 1]) >> 63 : 0;
        const uint64_t after = (above[w + 1] | mid[w + 1] | below[w + 1]) & 1;
        if ((any | before | after) == 0) {
          out[w] = 0;
          continue;
        }
      } else if (m == 0) {
        out[w] = 0;
        continue;
      }
    }
    auto leftOf = [&](const uint64_t* row) {  // bit j: column j - 1
      return ((row[w] ^ flip) << 1) | (w > 0 ? (row[w - 1] ^ flip) >> 63 : 0);
    };
    auto rightOf = [&](const uint64_t* row) { return ((row[w] ^ flip) >> 1) | ((row[w + 1] ^ flip) << 63); };
    const uint64_t neighbours[8] = {leftOf(above), above[w] ^ flip, rightOf(above), leftOf(mid),
                                    rightOf(mid),  leftOf(below),   below[w] ^ flip, rightOf(below)};
    const uint64_t change = inner[w] & (dilation ? ~m : m) & atLeast(neighbours, coefficient);
    out[w] = m ^ change;
  }
  out[words] = 0;
}

void pass(bool dilation, const BinaryWindow& w, const uint64_t* above, const uint64_t* mid,
          const uint64_t* below, uint64_t* out) {
  const uint32_t words = bitRowWords(w.width) - 1;  // the last word is always 0
  if (dilation) runPass<true>(above, mid, below, out, w.inner, words, w.coefficient);
  else runPass<false>(above, mid, below, out, w.inner, words, w.coefficient);
}

}  // namespace

void thresholdLine(uint16_t* line, uint32_t width, uint16_t lower, uint16_t upper) {
  if (lower > upper) {
    for (uint32_t j = 1; j <= width; ++j) line[j] = 0;
    return;
  }
  // lower <= v <= upper as one unsigned comparison, eight values at a time
  const uint16_t span = uint16_t(upper - lower);
  uint32_t j = 1;
  const U16x8 lowerLanes = U16x8{} + lower;
  const U16x8 spanLanes = U16x8{} + span;
  for (; j + 7 <= width; j += 8) {
    U16x8 v;
    std::memcpy(&v, line + j, sizeof v);
    v = U16x8((v - lowerLanes) <= spanLanes) & 1;
    std::memcpy(line + j, &v, sizeof v);
  }
  for (; j <= width; ++j) line[j] = uint16_t(line[j] - lower) <= span ? 1 : 0;
}

void beginBinaryWindow(BinaryWindow& window, uint32_t width, uint8_t operation, int coefficient) {
  window.width = width;
  window.operation = operation;
  window.coefficient = coefficient;
  const uint32_t words = bitRowWords(window.width);
  window.storage.assign(std::size_t(words) * 8, 0);
  uint64_t* row = window.storage.data();
  for (int k = 0; k < 3; ++k) window.thresholded[k] = row + std::size_t(words) * k;
  for (int k = 0; k < 3; ++k) window.first[k] = row + std::size_t(words) * (3 + k);
  window.line = row + std::size_t(words) * 6;
  window.inner = row + std::size_t(words) * 7;
  for (uint32_t j = 2; j + 1 <= window.width; ++j) window.inner[j >> 6] |= uint64_t(1) << (j & 63);
}

void primeBinaryWindow(BinaryWindow& window) {
  const uint32_t words = bitRowWords(window.width);
  std::memset(window.first[0], 0, sizeof(uint64_t) * words);
  std::memcpy(window.first[1], window.thresholded[0], sizeof(uint64_t) * words);
}

const uint64_t* binaryStep(BinaryWindow& w) {
  const uint32_t words = bitRowWords(w.width);
  uint64_t** t = w.thresholded;
  uint64_t** f = w.first;
  const bool twoPasses = w.operation == opOpening || w.operation == opClosing;
  switch (w.operation) {
    case opDilation:
    case opClosing: pass(true, w, t[0], t[1], t[2], f[2]); break;
    case opErosion:
    case opOpening: pass(false, w, t[0], t[1], t[2], f[2]); break;
    default: std::memcpy(f[2], t[1], sizeof(uint64_t) * words); break;  // no pass: the row as it is
  }
  const uint64_t* line = f[1];
  if (twoPasses) {
    pass(w.operation == opOpening, w, f[0], f[1], f[2], w.line);
    line = w.line;
  }
  // down a row: T(s + 1) and T(s + 2) move up, T(s)'s row takes the next;
  // F(s) and F(s + 1) move up (F(s) stays valid as the line until the next
  // step), F(s - 1)'s row takes the next
  uint64_t* const freeRow = t[0];
  t[0] = t[1];
  t[1] = t[2];
  t[2] = freeRow;
  uint64_t* const freeFirst = f[0];
  f[0] = f[1];
  f[1] = f[2];
  f[2] = freeFirst;
  return line;
}
