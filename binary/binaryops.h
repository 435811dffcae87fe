// Thresholding image lines, and the binary operations (dilation, erosion,
// opening, closing) over a rolling window of packed binary rows
// (core/bitrows.h), one row out for each row in.
//
// Each pass decides every pixel from the rows as they stood before it: the
// first pass from the thresholded rows, the second from the first's. A pass
// changes the columns 2 to width - 1 only; the rows beyond the image are
// background. The step for line s holds the thresholded rows s, s + 1 and
// s + 2, and the first pass's rows s - 1, s and s + 1:
//
//   F(s + 1) = first pass over T(s), T(s + 1), T(s + 2)
//   line s   = second pass over F(s - 1), F(s), F(s + 1), or F(s) alone
//
// with F(1) = T(1): line 1 is primed past the first pass, and F(0) is
// background. After the last row, background rows flush the last two
// lines through, and the first pass goes over the row below the image too
// (a closing's dilation can set pixels there that the last line's erosion
// then counts as object).
#pragma once

#include <cstdint>
#include <vector>

// 1 where lower <= v <= upper, else 0, at indices 1 to width.
void thresholdLine(uint16_t* line, uint32_t width, uint16_t lower, uint16_t upper);

// The window of one image's pass.
struct BinaryWindow {
  uint32_t width = 0;
  uint8_t operation = 0;  // opDilation to opClosing; any other code only delays the rows
  int coefficient = 1;    // the neighbours a pixel needs to change: 0 to 8
  std::vector<uint64_t> storage;  // the rows below, one block
  uint64_t* thresholded[3] = {};  // T(s), T(s + 1), T(s + 2)
  uint64_t* first[3] = {};        // F(s - 1), F(s), F(s + 1)
  uint64_t* line = nullptr;       // the second pass's line
  uint64_t* inner = nullptr;      // the columns a pass may change, 2 to width - 1
};

// Sizes the window for width with the operation (core/settingsrecord.h:
// opNone to opClosing) and coefficient; every row background.
void beginBinaryWindow(BinaryWindow& window, uint32_t width, uint8_t operation, int coefficient);

// Where the next thresholded row goes: T(s + 2) of the next step, or one of
// the three rows the window is primed with (0, 1, 2 for lines 1 to 3).
inline uint64_t* windowRow(BinaryWindow& window, int primed = 2) { return window.thresholded[primed]; }

// After T(1) to T(3) are in place (background for rows the image does not
// have): F(1) := T(1).
void primeBinaryWindow(BinaryWindow& window);

// One step: line s, valid until the next step. The window moves down a row:
// windowRow is then T(s + 3)'s place, to be filled or cleared.
const uint64_t* binaryStep(BinaryWindow& window);
