// The runs of a packed row, against the runs of the same line buffer.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/bitrows.h"
#include "core/state.h"
#include "measure/runs.h"
#include "tests/measure/line_runs.h"

namespace {

std::vector<std::pair<uint32_t, uint32_t>> spans(const RunLine& line) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (uint32_t i = 0; i < line.count; ++i) out.emplace_back(line.runs[i].left, line.runs[i].right);
  return out;
}

}  // namespace

// Rows of every density at widths on either side of the words, with runs
// that cross from one word into the next, fill a whole word, or touch the
// first and the last column; the packed row holds the line's pixels.
TEST(Runs, PackedRowsGiveTheRunsOfTheLine) {
  std::mt19937 random(11);
  for (uint32_t width : {1u, 2u, 63u, 64u, 65u, 126u, 127u, 128u, 129u, 191u, 300u}) {
    for (int n = 0; n < 60; ++n) {
      std::vector<uint16_t> line(width + lineBufferMargin, 0);
      const uint32_t density = random() % 101;
      for (uint32_t j = 1; j <= width; ++j) line[j] = random() % 100 < density;
      if (n == 0) std::fill(line.begin() + 1, line.begin() + 1 + width, uint16_t(1));  // one run, wall to wall
      std::vector<uint64_t> row(bitRowWords(width), ~uint64_t(0));
      packLine(line.data(), width, row.data());
      RunLine fromBits, fromLine;
      sizeRunLine(fromBits, width);
      extractRuns(row.data(), width, fromBits);
      runsOfLine(line.data(), width, false, fromLine);
      ASSERT_EQ(spans(fromBits), spans(fromLine)) << "width " << width << " row " << n;
      EXPECT_FALSE(bitAt(row.data(), 0));
      EXPECT_FALSE(bitAt(row.data(), width + 1));
      for (uint32_t j = 1; j <= width; ++j) ASSERT_EQ(bitAt(row.data(), j), line[j] != 0) << j;
    }
  }
}
