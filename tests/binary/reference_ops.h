// Whole-image references for the streaming binary operations, and a small
// driver that runs the six-slot window over an image the way the analysis
// does, returning every line that reaches the tracker's slot.
//
// The reference: each pass decides every pixel from the image as it was
// before the pass; rows outside the image start as background; columns 1
// and width never change. The first pass touches image lines 2 to height
// only (line 1 is primed straight into the second-pass slot), and also the
// empty row just below the image, which the second flush round passes
// through the first-pass slot: a closing's dilation can set pixels there,
// and the second pass of the last line then counts them as object. The
// second pass touches every line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/bitrows.h"
#include "core/state.h"
#include "binary/binaryops.h"
#include "tests/support/bitmaps.h"

// One pass of dilation (set background with >= coefficient object
// neighbours) or erosion (clear object with >= coefficient background
// neighbours) on lines firstLine.. (0-based).
inline Bitmap referencePass(const Bitmap& in, bool dilation, int coefficient, size_t firstLine) {
  Bitmap out = in;
  const size_t height = in.size();
  const size_t width = height ? in[0].size() : 0;
  auto at = [&](long i, long j) -> int { return (i < 0 || i >= long(height)) ? 0 : in[i][j]; };
  for (size_t i = firstLine; i < height; ++i)
    for (size_t j = 1; j + 1 < width; ++j) {
      const int self = in[i][j];
      if (dilation ? self != 0 : self != 1) continue;
      int count = 0;
      for (int di = -1; di <= 1; ++di)
        for (int dj = -1; dj <= 1; ++dj) {
          if (di == 0 && dj == 0) continue;
          int v = at(long(i) + di, long(j) + dj);
          count += dilation ? v == 1 : v == 0;
        }
      if (count >= coefficient) out[i][j] = uint8_t(1 - self);
    }
  return out;
}

inline Bitmap referenceOperation(const Bitmap& in, int operation, int coefficient) {
  switch (operation) {
    case opDilation: return referencePass(in, true, coefficient, 1);
    case opErosion: return referencePass(in, false, coefficient, 1);
    case opOpening:
    case opClosing: {
      const bool firstDilates = operation == opClosing;
      Bitmap padded = in;
      padded.push_back(std::vector<uint8_t>(in.empty() ? 0 : in[0].size(), 0));  // the row below the image
      Bitmap out = referencePass(referencePass(padded, firstDilates, coefficient, 1), !firstDilates,
                                      coefficient, 0);
      out.pop_back();
      return out;
    }
    default: return in;
  }
}

// Runs the window over an image of at least two lines with
// app.settings.binaryOperation (2 to 5) the way the analysis does: rows 1
// to 3 primed, one step a row, two background rows to flush. Returns the
// lines the steps give, in order.
inline Bitmap streamBinaryOperation(const Bitmap& image) {
  const uint32_t width = uint32_t(image[0].size());
  BinaryWindow window;
  beginBinaryWindow(window, width, app.settings.binaryOperation, app.settings.testCoefficient);
  Bitmap out;
  auto load = [&](uint64_t* row, size_t line) {
    std::vector<uint16_t> values(width + lineBufferMargin, 0);
    for (uint32_t j = 1; j <= width; ++j) values[j] = image[line][j - 1];
    packLine(values.data(), width, row);
  };
  auto step = [&]() {
    const uint64_t* line = binaryStep(window);
    std::vector<uint8_t> row;
    for (uint32_t j = 1; j <= width; ++j) row.push_back(uint8_t(bitAt(line, j)));
    out.push_back(row);
  };
  size_t next = 0;
  for (int k = 0; k < 3 && next < image.size(); ++k) load(windowRow(window, k), next++);
  primeBinaryWindow(window);
  step();
  for (; next < image.size(); ++next) {
    load(windowRow(window), next);
    step();
  }
  while (out.size() < image.size()) {
    clearBits(windowRow(window), width);
    step();
  }
  return out;
}
