#include "measure/runs.h"

#include <algorithm>
#include <bit>

#include "core/bitrows.h"

void sizeRunLine(RunLine& line, uint32_t width) {
  const std::size_t most = (std::size_t(width) + 1) / 2 + 1;
  if (line.capacity < most) {
    line.runs = std::make_unique_for_overwrite<Run[]>(most);
    line.capacity = most;
  }
  line.count = 0;
}

// A run starts at a set bit whose left neighbour is clear and ends at one
// whose right neighbour is clear. The starts and ends of a word are taken
// by counting trailing zeros; the k-th start and the k-th end are one run's.
void extractRuns(const uint64_t* row, uint32_t width, RunLine& line) {
  Run* runs = line.runs.get();
  uint32_t starts = 0, ends = 0;
  const uint32_t words = bitRowWords(width) - 1;  // the last word is always 0
  uint64_t below = 0;                             // the highest bit of the word before
  for (uint32_t w = 0; w < words; ++w) {
    const uint64_t bits = row[w];
    if (bits == 0 && below == 0) continue;  // background, and no run continues into it
    const uint64_t next = row[w + 1] & 1;
    uint64_t first = bits & ~((bits << 1) | below);
    uint64_t last = bits & ~((bits >> 1) | (next << 63));
    below = bits >> 63;
    const uint32_t base = w * 64;
    for (; first != 0; first &= first - 1) runs[starts++].left = base + uint32_t(std::countr_zero(first));
    for (; last != 0; last &= last - 1) {
      runs[ends].right = base + uint32_t(std::countr_zero(last));
      runs[ends++].label = 0;
    }
  }
  line.count = ends;
}

void labelColumns(const RunLine& line, uint16_t* values) {
  for (uint32_t i = 0; i < line.count; ++i) {
    const Run& r = line.runs[i];
    std::fill(values + r.left, values + r.right + 1, uint16_t(r.label));
  }
}
