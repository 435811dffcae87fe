// Measuring objects: the boundary polylines extended line by line into the
// perimeter, and the final measures of a finished object (area, length,
// width, the least-squares fit), the size filters and the totals.
#pragma once

#include <cstdint>
#include <string>

#include "measure/objects.h"

// One accepted object, as its per-object line reports it.
struct ObjectMeasures {
  uint32_t number = 0;  // objectCount after accepting it (from 1)
  double perimeter = 0, area = 0, length = 0, width = 0;
  int64_t pixelCount = 0;
  // position in length units, and the lines and columns they come from
  double top = 0, end = 0, left = 0, right = 0;
  uint32_t topLine = 0, endLine = 0, leftColumn = 0, rightColumn = 0;
  bool hasFit = false;  // false: the dashes
  float slope = 0, intercept = 0, r2 = 0;
};

// Length in units of a step of (a, b) in doubled coordinates, corrected for
// the digitisation of one-pixel steps.
double scaledDistance(uint32_t a, uint32_t b);

// Tabulates the short steps for the current halfPixelWidth and
// halfPixelHeight (resetObjectStack does it for every image); scaledDistance
// is correct without it, only slower.
void prepareDistances();

// Advances both boundaries of a record from its previous run to its current
// run, adding to its perimeter.
void boundaryStep(ObjectRecord& record, uint32_t currentLine);

// The final measures of the completed object in record k.
void finishObject(AnalysisRun& run, int k);

// The per-object line (without line end) in the exact field widths.
std::string formatObjectLine(const ObjectMeasures& object, bool positionColumns, bool slopeColumns);

// True when the per-object extras (extents, sums) are wanted: a per-object
// file is open or an object hook is installed.
bool objectOutputWanted();
