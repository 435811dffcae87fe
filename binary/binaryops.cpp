// Thresholding and the binary passes.
//
// Speed: the passes skip background four columns at a time (one 64-bit load
// per row and side), so a pass over thin objects on a light background
// costs little more than reading the three rows; the full 3 x 3 count is
// made only near object pixels. See bench/bench_tracking.cpp.
#include "binary/binaryops.h"

#include <cstring>

#include "app/state.h"

namespace {

// Four consecutive values starting at p, as one word (any alignment).
inline uint64_t load4(const uint16_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

constexpr uint64_t bit0Lanes = 0x0001000100010001ull;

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

// The 3 x 3 count around column j of row `mid` (the pixel itself included:
// its bit 0 is the opposite of a qualifying one, so it never counts).
template <Qualifies rule>
inline int neighbourCount(const uint16_t* above, const uint16_t* mid, const uint16_t* below, uint32_t j) {
  return qualifies<rule>(above[j - 1]) + qualifies<rule>(above[j]) + qualifies<rule>(above[j + 1]) +
         qualifies<rule>(mid[j - 1]) + qualifies<rule>(mid[j + 1]) +
         qualifies<rule>(below[j - 1]) + qualifies<rule>(below[j]) + qualifies<rule>(below[j + 1]);
}

// One pass over columns 2 to width - 1 of row `mid`. Dilation: candidates are
// background pixels; a block of four columns whose three rows are zero from
// j - 1 to j + 4 holds no qualifying neighbour (value 1) and is skipped, when
// at least one neighbour is needed. Erosion: candidates are object pixels; a
// block whose row has bit 0 clear in all four columns holds none.
template <bool dilation, Qualifies rule>
void runPass(uint16_t* above, uint16_t* mid, uint16_t* below, uint32_t width, int coefficient, uint16_t mark) {
  if (width < 3) return;
  const uint32_t last = width - 1;
  uint32_t j = 2;
  const bool skipEmpty = !dilation || coefficient >= 1;
  if (skipEmpty) {
    // blocks j..j+3 whose reads (up to j + 4) stay inside 0..width
    while (j + 4 <= width) {
      bool empty;
      if constexpr (dilation) {
        uint64_t any = load4(above + j - 1) | load4(above + j + 1) | load4(mid + j - 1) | load4(mid + j + 1) |
                       load4(below + j - 1) | load4(below + j + 1);
        empty = any == 0;
      } else {
        empty = (load4(mid + j) & bit0Lanes) == 0;
      }
      if (!empty) {
        for (uint32_t k = j; k < j + 4 && k <= last; ++k) {
          uint16_t v = mid[k];
          bool candidate = dilation ? (v & 1) == 0 : (v & 1) != 0;
          if (candidate && neighbourCount<rule>(above, mid, below, k) >= coefficient) mid[k] = uint16_t(v + mark);
        }
      }
      j += 4;
    }
  }
  for (; j <= last; ++j) {
    uint16_t v = mid[j];
    bool candidate = dilation ? (v & 1) == 0 : (v & 1) != 0;
    if (candidate && neighbourCount<rule>(above, mid, below, j) >= coefficient) mid[j] = uint16_t(v + mark);
  }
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
  // lower <= v <= upper as one unsigned comparison, so that the loop vectorises
  const uint16_t span = uint16_t(upper - lower);
  for (uint32_t j = 1; j <= width; ++j) line[j] = uint16_t(line[j] - lower) <= span ? 1 : 0;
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
  for (uint32_t j = 1; j <= width; ++j) current[j] = second[j] & 1;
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
