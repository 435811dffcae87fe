// Following objects from line to line: runs of object pixels on the current
// line are connected (8-neighbour) to the labelled runs of the previous
// line; objects start, continue, join and fork; every object that has
// ended is measured. The image is never held: the tracker sees the previous
// line (as labels) and the current line, and keeps the rest in the stack.
#pragma once

#include <cstdint>

#include "measure/objects.h"

// Tracks one line. previous (slot 1): labels at 0 to width + 1; current
// (slot 2): 0 and 1 at 1 to width, overwritten with the line's labels.
// run.currentLine must already hold the line's number. Returns at once with
// run.stackFull set when the stack is full.
void trackLine(AnalysisRun& run, uint16_t* previous, uint16_t* current);
