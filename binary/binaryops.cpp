// Thresholding and the binary passes.
//
// Speed: the passes skip background sixteen columns at a time (a few vector
// loads per row), so a pass over thin objects on a light background costs
// little more than reading the three rows; the full 3 x 3 count is made only
// near object pixels. See bench/bench_tracking.cpp.
#include "binary/binaryops.h"

#include <cstring>

#include "core/state.h"

namespace {

// Eight values as one vector (GCC vector extensions; SSE2 on x86-64).
typedef uint16_t U16x8 __attribute__((vector_size(16)));
typedef int16_t S16x8 __attribute__((vector_size(16)));

// Marks left by the passes: every mark is odd, so adding it flips bit 0, and
// the marked values (2, 3, 5 to 8) differ from the untouched 0 and 1.
constexpr uint16_t firstDilationMark = 3;
constexpr uint16_t secondDilationMark = 5;
constexpr uint16_t firstErosionMark = 1;
constexpr uint16_t secondErosionMark = 5;

// Which neighbours count, per pass.
enum class Qualifies { exactlyOne, exactlyZero, clearBelowFour };

template <Qualifies rule>
inline int qualifies(uint16_t v) {
  if constexpr (rule == Qualifies::exactlyOne) return v == 1;
  if constexpr (rule == Qualifies::exactlyZero) return v == 0;
  return v < 4 && (v & 1) == 0;
}

// The same test on eight values: -1 where a value qualifies, else 0.
template <Qualifies rule>
inline S16x8 qualifies8(U16x8 v) {
  if constexpr (rule == Qualifies::exactlyOne) return S16x8(v == 1);
  if constexpr (rule == Qualifies::exactlyZero) return S16x8(v == 0);
  return S16x8((v == 0) | (v == 2));
}

// The 3 x 3 count around column j of row `mid` (the pixel itself included:
// its bit 0 is the opposite of a qualifying one, so it never counts).
template <Qualifies rule>
inline int neighbourCount(const uint16_t* above, const uint16_t* mid, const uint16_t* below, uint32_t j) {
  return qualifies<rule>(above[j - 1]) + qualifies<rule>(above[j]) + qualifies<rule>(above[j + 1]) +
         qualifies<rule>(mid[j - 1]) + qualifies<rule>(mid[j + 1]) +
         qualifies<rule>(below[j - 1]) + qualifies<rule>(below[j]) + qualifies<rule>(below[j + 1]);
}

inline U16x8 load8(const uint16_t* p) {
  U16x8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline bool allZero(U16x8 v) {
  uint64_t halves[2];
  std::memcpy(halves, &v, sizeof halves);
  return (halves[0] | halves[1]) == 0;
}

// Columns j - 1 to j + 16 of a row, folded into one vector by OR.
inline U16x8 span18(const uint16_t* row, uint32_t j) {
  return load8(row + j - 1) | load8(row + j + 7) | load8(row + j + 9);
}

// One pass over columns 2 to width - 1 of row `mid`, sixteen columns at a
// time. Dilation: candidates are background pixels; a block whose three rows
// are all zero from j - 1 to j + 16 holds no qualifying neighbour (value 1)
// and is skipped, when at least one neighbour is needed. Erosion: candidates
// are object pixels; a block with bit 0 clear in all sixteen columns holds
// none. The skip tests may read the border value at width + 1, whatever it
// holds: a nonzero there only costs a block its skip.
template <bool dilation, Qualifies rule>
void runPass(uint16_t* above, uint16_t* mid, uint16_t* below, uint32_t width, int coefficient, uint16_t mark) {
  if (width < 3) return;
  const uint32_t last = width - 1;
  uint32_t j = 2;
  auto decide = [&](uint32_t k) {
    const uint16_t v = mid[k];
    const bool candidate = dilation ? (v & 1) == 0 : (v & 1) != 0;
    if (candidate && neighbourCount<rule>(above, mid, below, k) >= coefficient) mid[k] = uint16_t(v + mark);
  };
  // Eight columns at once. A mark never changes whether a pixel qualifies
  // (a candidate does not qualify, and neither does its marked value), so
  // the counts may be taken from the row as it stood before the pass.
  const U16x8 markLanes = U16x8{} + mark;
  const S16x8 limit = S16x8{} - int16_t(coefficient);
  auto decide8 = [&](uint32_t k) {
    const U16x8 v = load8(mid + k);
    const S16x8 sum = qualifies8<rule>(load8(above + k - 1)) + qualifies8<rule>(load8(above + k)) +
                      qualifies8<rule>(load8(above + k + 1)) + qualifies8<rule>(load8(mid + k - 1)) +
                      qualifies8<rule>(load8(mid + k + 1)) + qualifies8<rule>(load8(below + k - 1)) +
                      qualifies8<rule>(load8(below + k)) + qualifies8<rule>(load8(below + k + 1));
    const U16x8 odd = v & 1;
    const S16x8 candidate = dilation ? S16x8(odd == 0) : S16x8(odd != 0);
    const U16x8 change = U16x8(candidate & S16x8(sum <= limit));
    const U16x8 out = v + (change & markLanes);
    std::memcpy(mid + k, &out, sizeof out);
  };
  auto decideRange = [&](uint32_t from, uint32_t to) {
    uint32_t k = from;
    for (; k + 7 <= to; k += 8) decide8(k);
    for (; k <= to; ++k) decide(k);
  };
  if (!dilation || coefficient >= 1) {
    const U16x8 bit0 = U16x8{} + 1;
    for (; j + 16 <= width + 1; j += 16) {
      bool empty;
      if constexpr (dilation) empty = allZero(span18(above, j) | span18(mid, j) | span18(below, j));
      else empty = allZero((load8(mid + j) | load8(mid + j + 8)) & bit0);
      if (empty) continue;
      decideRange(j, j + 15 < last ? j + 15 : last);
    }
  }
  if (j <= last) decideRange(j, last);
}

}  // namespace

void thresholdLine(uint16_t* line) {
  const uint32_t width = app.image.width;
  const uint16_t lower = app.settings.lowerThreshold;
  const uint16_t upper = app.settings.upperThreshold;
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

void dilatePass(int slot) {
  uint16_t** w = app.lineWindow.data();
  const uint16_t mark = slot == 5 ? firstDilationMark : secondDilationMark;
  runPass<true, Qualifies::exactlyOne>(w[slot - 1], w[slot], w[slot + 1], app.image.width,
                                       app.settings.testCoefficient, mark);
}

void erodePass(int slot) {
  uint16_t** w = app.lineWindow.data();
  const int coefficient = app.settings.testCoefficient;
  if (slot == 5)
    runPass<false, Qualifies::exactlyZero>(w[4], w[5], w[6], app.image.width, coefficient, firstErosionMark);
  else
    runPass<false, Qualifies::clearBelowFour>(w[slot - 1], w[slot], w[slot + 1], app.image.width, coefficient,
                                              secondErosionMark);
}

void applyBinaryOperation() {
  switch (app.settings.binaryOperation) {
    case opDilation: dilatePass(5); break;
    case opErosion: erodePass(5); break;
    case opOpening: erodePass(5); dilatePass(4); break;
    case opClosing: dilatePass(5); erodePass(4); break;
    default: break;  // no pass: only the copy below
  }
  const uint32_t width = app.image.width;
  uint16_t* current = app.lineWindow[2];
  const uint16_t* second = app.lineWindow[4];
  uint32_t j = 1;
  for (; j + 7 <= width; j += 8) {
    U16x8 v;
    std::memcpy(&v, second + j, sizeof v);
    v &= 1;
    std::memcpy(current + j, &v, sizeof v);
  }
  for (; j <= width; ++j) current[j] = second[j] & 1;
}

void shiftWindow() {
  copyLine(app.lineWindow[3], app.lineWindow[4]);
  copyLine(app.lineWindow[4], app.lineWindow[5]);
  copyLine(app.lineWindow[5], app.lineWindow[6]);
}

void clearLine(uint16_t* line) {
  std::memset(line, 0, (std::size_t(app.image.width) + 2) * sizeof(uint16_t));
}

void copyLine(uint16_t* to, const uint16_t* from) {
  if (app.image.width > 0) std::memcpy(to + 1, from + 1, std::size_t(app.image.width) * sizeof(uint16_t));
}
