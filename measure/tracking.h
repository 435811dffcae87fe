// Following objects from line to line: runs of object pixels on the current
// line are connected (8-neighbour) to the labelled runs of the previous
// line; objects start, continue, join and fork; every object that has
// ended is measured. The image is never held: the tracker sees the previous
// line and the current line as their runs (the previous one labelled with
// its records), and keeps the rest in the stack.
#pragma once

#include <cstdint>

#include "measure/objects.h"
#include "measure/runs.h"

// Tracks one line given as runs: previous holds the line above with each
// run labelled by its record (an empty line before the first), current this
// line's runs in order, which are labelled on return. The labels of
// previous may be rewritten (runs that joined take one label).
// run.currentLine must already hold the line's number. Returns at once with
// run.stackFull set when the stack is full.
void trackRuns(AnalysisRun& run, RunLine& previous, RunLine& current);
