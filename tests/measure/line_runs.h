// The tracker on line buffers, the tests' form of a line: the runs of a
// buffer, and one line tracked from two buffers.
#pragma once

#include <cstdint>

#include "core/state.h"
#include "measure/runs.h"
#include "measure/tracking.h"

// The runs of a line buffer: the maximal runs of equal nonzero values at 1
// to width, each labelled with its value, or (asLabels false) the maximal
// runs of 1, unlabelled.
inline void runsOfLine(const uint16_t* line, uint32_t width, bool asLabels, RunLine& out) {
  sizeRunLine(out, width);
  uint32_t j = 1;
  while (j <= width) {
    const uint16_t v = line[j];
    if (v == 0 || (!asLabels && v != 1)) {
      ++j;
      continue;
    }
    const uint32_t left = j;
    while (j + 1 <= width && line[j + 1] == v) ++j;
    out.runs[out.count++] = Run{left, j, asLabels ? v : 0u};
    ++j;
  }
}

// trackRuns on line buffers: previous (slot 1) holds labels at 0 to
// width + 1; current (slot 2) 0 and 1 at 1 to width, overwritten with the
// line's labels. run.currentLine must already hold the line's number.
// Returns at once with run.stackFull set when the stack is full.
inline void trackLine(AnalysisRun& run, uint16_t* previous, uint16_t* current) {
  static RunLine above, here;
  const uint32_t width = run.settings.width;
  current[0] = 0;
  current[width + 1] = 0;
  runsOfLine(previous, width, true, above);
  runsOfLine(current, width, false, here);
  trackRuns(run, above, here);
  if (run.stackFull) return;
  labelColumns(here, current);
}
