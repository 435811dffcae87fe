// The runs of object pixels on one line, as the tracker takes them: the
// first and last column of each maximal run, left to right, and the label
// (record index) the tracker gives it. A line of width w holds at most
// (w + 1) / 2 runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct Run {
  uint32_t left, right;  // columns, 1 to width
  uint32_t label;        // the record whose run it is; 0 before tracking
};

struct RunLine {
  // room for `capacity` runs, sized by sizeRunLine and never initialised:
  // only the runs a line holds are written, so a wide image's room costs
  // memory only as far as its lines fill it
  std::unique_ptr<Run[]> runs;
  std::size_t capacity = 0;
  uint32_t count = 0;
};

// Room for every run a line of this width can hold; count 0.
void sizeRunLine(RunLine& line, uint32_t width);

// The runs of a packed binary row (core/bitrows.h) of this width, in order.
void extractRuns(const uint64_t* row, uint32_t width, RunLine& line);

// Writes each run's label over its columns of a line buffer (the columns
// between the runs are left as they are).
void labelColumns(const RunLine& line, uint16_t* values);
