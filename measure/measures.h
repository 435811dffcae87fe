// Measuring objects: the boundary polylines extended line by line into the
// perimeter, and the final measures of a finished object (area, length,
// width, the least-squares fit), the size filters and the totals.
#pragma once

#include <cstdint>

#include "measure/objects.h"

// One accepted object: what its per-object line and CSV row report.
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
double scaledDistance(const StepLengths& steps, uint32_t a, uint32_t b);

// The step lengths and the fixed point of one image's pixel size.
void prepareStepLengths(StepLengths& steps, const TrackerSettings& settings);

// A length in the fixed point of steps, and back: the one rounding of a sum.
FixedLength toFixedLength(const StepLengths& steps, double length);
double lengthOf(const StepLengths& steps, FixedLength fixed);

// Advances both boundaries of a record from its previous run to its current
// run, adding each new segment's length to its perimeter.
void boundaryStep(const StepLengths& steps, ObjectRecord& record, uint32_t currentLine);

// Whether boundaryStep would leave the record exactly as it is: a record
// without a previous run (one that began on this line, or one a join closed
// off), whose sides have no step, or one whose run did not move while each
// side's end is still the open vertical stretch beside it (even, within a
// pixel of the column just outside the run). Most records of a page of thin
// objects are one of them on most lines.
inline bool boundaryStepIdle(const ObjectRecord& r) {
  if (r.prevLeft == 0 && r.prevRight == 0) return true;
  if (r.curLeft == 0) return false;  // closing: the bottom is measured
  if (r.prevLeft == 0) return true;
  if (r.curLeft != r.prevLeft || r.curRight != r.prevRight) return false;
  const int32_t leftOutside = 2 * int32_t(r.prevLeft) - 2, rightOutside = 2 * int32_t(r.prevRight) + 2;
  const int32_t dl = leftOutside - r.leftEndX, dr = rightOutside - r.rightEndX;
  return dl > -3 && dl < 3 && dr > -3 && dr < 3 && ((r.leftEndX | r.rightEndX) & 1) == 0;
}

// What finishing an object found.
enum ObjectVerdict : uint8_t {
  objectUnmeasured = 0,  // no boundary: neither counted nor taken off the pixel total
  objectIgnored = 1,     // not above the minimum area, or below the length/width ratio
  objectAccepted = 2,    // counted in the totals
};

// Observers of the tracking (the report sink): told when two objects
// become one, when an object ends and, when the run wants the details, of
// every accepted object's measures, so that they can keep what they need of
// each object, by its tag, until its verdict is known.
struct TrackingObserver {
  void* user = nullptr;
  // The object tagged absorbed is part of the one tagged kept from now on:
  // no record carries absorbed any more.
  void (*tagsJoined)(void* user, uint32_t kept, uint32_t absorbed) = nullptr;
  // An object has ended: record carries its tag, pixel count, extents and
  // top line (the sums of all its records); length is its length when
  // accepted, else 0.
  void (*objectEnded)(void* user, const ObjectRecord& record, ObjectVerdict verdict, double length) = nullptr;
  // An accepted object's measures, with the details (only while the run's
  // detailsWanted is set).
  void (*objectAccepted)(void* user, const ObjectMeasures& object) = nullptr;
};

// The final measures of a completed object (a root node), ended on
// run.currentLine, by the size filters in force. An ignored object's pixels
// are taken off run.objectPixelTotal; an accepted one is added to the
// totals and its measures go to *object: number, perimeter, area, length,
// width and pixel count, and with withDetails its position and (with the
// slope columns) the fit as well.
ObjectVerdict measureObject(AnalysisRun& run, const ObjectNode& node, bool withDetails, ObjectMeasures* object);

// The fit of y on x over pixels with these moments: false when either
// variance is not positive or r2 is not below 1 (the dashes).
bool fitOf(const Moments& m, int64_t pixels, double halfPixelWidth, double halfPixelHeight, ObjectMeasures* object);

// The tracker's end of an object: measureObject, with the details when
// run.detailsWanted, the verdict told to run.observer, and then an
// accepted object's measures too.
void finishObject(AnalysisRun& run, const ObjectNode& node);
