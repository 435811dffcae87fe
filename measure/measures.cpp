// Boundary tracing and the final measures.
//
// The arithmetic follows a fixed order (64-bit doubles, left to right as the
// formulas are written, the step corrections as stored reciprocals), so
// that every printed digit is reproducible.
#include "measure/measures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/state.h"

namespace {

// The distances of short steps for the current pixel size, computed by the
// same formula (so with the same bits); most boundary segments are short,
// and the table spares their square roots.
constexpr uint32_t tableSteps = 32;
struct DistanceTable {
  double halfPixelWidth = -1.0, halfPixelHeight = -1.0;
  double length[tableSteps][tableSteps];
};
DistanceTable distances;

double computeDistance(uint32_t a, uint32_t b) {
  const double dx = a * app.halfPixelWidth;
  const double dy = b * app.halfPixelHeight;
  double d = std::sqrt(dx * dx + dy * dy);
  const uint32_t smaller = a < b ? a : b;
  const uint32_t larger = a < b ? b : a;
  // one-pixel steps: entry larger div 2 (2 and 3 use entry 1, ..., 12 entry 6)
  if (smaller == 2 && larger <= 12) d *= app.stepCorrection[larger / 2];
  return d;
}

// Whether the table holds the distances of the current pixel size.
inline bool tableCurrent() {
  return distances.halfPixelWidth == app.halfPixelWidth && distances.halfPixelHeight == app.halfPixelHeight;
}

inline double distanceOf(uint32_t a, uint32_t b, bool current) {
  if (current && a < tableSteps && b < tableSteps) return distances.length[a][b];
  return computeDistance(a, b);
}

inline bool isEven(int32_t v) { return (v & 1) == 0; }

// One side of a boundary step. The left side is written out; the right side
// is the same procedure with the comparisons toward the outside mirrored,
// which `outward` (+1 right, -1 left) selects.
struct Side {
  int32_t previous;  // L0 or R0
  int32_t current;   // L1 or R1
  int32_t& ax;       // the anchor (vertex before the last)
  int32_t& ay;
  int32_t& bx;       // the end (last vertex)
  int32_t& by;
};

// Returns the side's length; measured tells whether a segment was measured.
template <int outward>
double stepSide(const Side& s, bool runIsOneColumn, int32_t y, bool tableIsCurrent, bool& measured) {
  const int32_t p = s.previous;
  const int32_t c = s.current;
  int32_t& ax = s.ax;
  int32_t& ay = s.ay;
  int32_t& bx = s.bx;
  int32_t& by = s.by;
  bool f = false;  // a segment is measured
  bool g = false;  // its horizontal extent counts as 2 (one pixel)
  // the column just outside the previous run's end, doubled
  const int32_t outside = outward > 0 ? 2 * p + 2 : 2 * p - 2;
  // x of the vertex where the end stays: outside when the end lies inside the
  // column (toward the run), else on the column
  auto stayX = [&]() {
    if constexpr (outward > 0) return 2 * p < bx ? 2 * p + 2 : 2 * p;
    else return 2 * p > bx ? 2 * p - 2 : 2 * p;
  };
  // "moves outward" / "moves inward" for this side
  const bool movesOut = outward > 0 ? c > p : c < p;
  const bool movesIn = outward > 0 ? c < p : c > p;

  if (p == 0) {
    // no previous run: nothing on this side
  } else if (p == c) {
    if (std::abs(outside - bx) < 3 && isEven(bx)) {
      // the vertical stretch is still open
    } else if (by == ay) {
      bx = stayX();
      by = by + 1;
      f = true;
    } else {
      ax = bx;
      ay = by;
      bx = stayX();
      by = std::abs(bx - ax) >= 2 ? 2 * y - 2 : 2 * y - 3;
      f = true;
    }
  } else {
    const int32_t t = std::abs(by - (2 * y - 2));
    if (t < 3 || (by == ay && !runIsOneColumn)) {
      // case P
      if (by == ay && 2 * p == bx) {
        by = 2 * y - 2;
        if (movesIn) g = true;
        else if (movesOut) bx = bx + outward;
      } else {
        ax = bx;
        ay = by;
        bx = 2 * p + outward;
        by = 2 * y - 2;
      }
      f = true;
      if (isEven(ax) && isEven(ay) && std::abs(bx - ax) <= 2) {
        bx = 2 * c > bx ? bx + 1 : bx - 1;
        if (std::abs(c - p) == 1) by = by + 1;
        if (bx == ax) g = true;
      } else if (ay > by) {
        f = false;
        bx = ax;
        by = ay;
      }
    } else {
      // case Q: the end turns back against the last segment
      g = (c < p && bx > ax) || (c > p && bx < ax);
      ax = bx;
      ay = by;
      if (!g) bx = movesOut ? outside : 2 * p;
      by = std::abs(p - c) > 1 ? 2 * y - 2 : 2 * y - 1;
      f = true;
    }
  }
  measured = f;
  if (!f) return 0.0;
  return distanceOf(g ? 2 : uint32_t(std::abs(bx - ax)), uint32_t(std::abs(by - ay)), tableIsCurrent);
}

}  // namespace


void prepareDistances() {
  if (distances.halfPixelWidth == app.halfPixelWidth && distances.halfPixelHeight == app.halfPixelHeight) return;
  distances.halfPixelWidth = app.halfPixelWidth;
  distances.halfPixelHeight = app.halfPixelHeight;
  for (uint32_t a = 0; a < tableSteps; ++a)
    for (uint32_t b = 0; b < tableSteps; ++b) distances.length[a][b] = computeDistance(a, b);
}

double scaledDistance(uint32_t a, uint32_t b) { return distanceOf(a, b, tableCurrent()); }

void boundaryStep(ObjectRecord& record, uint32_t currentLine) {
  const int32_t y = int32_t(currentLine);
  const int32_t l0 = int32_t(record.prevLeft);
  const int32_t r0 = int32_t(record.prevRight);
  int32_t l1 = int32_t(record.curLeft);
  int32_t r1 = int32_t(record.curRight);
  // Closing: an inverted run, so that both boundaries turn inward and meet.
  const bool closing = l1 == 0;
  if (closing) {
    l1 = r0 + 1;
    r1 = l0 - 1;
  }
  const bool runIsOneColumn = l0 == r0;

  bool leftMeasured = false;
  bool rightMeasured = false;
  const bool current = tableCurrent();
  const double leftLength =
      stepSide<-1>(Side{l0, l1, record.leftAnchorX, record.leftAnchorY, record.leftEndX, record.leftEndY},
                   runIsOneColumn, y, current, leftMeasured);
  double rightLength =
      stepSide<+1>(Side{r0, r1, record.rightAnchorX, record.rightAnchorY, record.rightEndX, record.rightEndY},
                   runIsOneColumn, y, current, rightMeasured);

  // The bottom segment joins the two boundaries across the object's last
  // line. It looks at the left side's last segment only: the measure is not
  // mirror-symmetric, and the calibration depends on that.
  if (closing && rightMeasured && (record.leftEndY - record.leftAnchorY <= 2 || !runIsOneColumn)) {
    rightLength += distanceOf(uint32_t(std::abs(record.rightEndX - record.leftEndX)), 2, current);
  }
  record.perimeter = record.perimeter + leftLength + rightLength;
  if (closing) {
    record.curLeft = 0;
    record.curRight = 0;
  }
}

ObjectVerdict measureObject(AnalysisRun& run, int k, bool withDetails, ObjectMeasures* object) {
  const ObjectRecord& record = run.records[k];
  const double perimeter = record.perimeter;
  if (perimeter == 0.0) return objectUnmeasured;  // neither counted nor written; its pixels stay in the total
  const double hpw = app.halfPixelWidth;
  const double hph = app.halfPixelHeight;
  const Settings& settings = app.settings;

  const double area = double(record.pixelCount * 4) * hpw * hph;
  // taken as a rectangle of that perimeter and area
  double q = perimeter * perimeter - 16 * area;
  if (q < 0) q = 0;
  double length = (std::sqrt(q) + perimeter) / 4;
  double width = area / length;
  if (length < width) {
    // more compact than a square: the diameter of a circle of that perimeter
    length = perimeter / 3.1415926535;
    width = length;
  }
  if (!(area > settings.minObjectArea) || length / width < settings.minLengthWidthRatio) {
    // what the filters dropped is counted, so that a report can say so
    run.objectPixelTotal -= record.pixelCount;
    run.ignoredCount += 1;
    run.ignoredPixels += record.pixelCount;
    run.ignoredArea += area;
    run.ignoredLength += length;
    return objectIgnored;
  }

  run.totalLength += length;
  run.objectCount += 1;
  run.totalPerimeter += perimeter;
  run.acceptedPixels += record.pixelCount;
  run.totalArea += area;

  *object = ObjectMeasures();
  object->number = run.objectCount;
  object->perimeter = perimeter;
  object->area = area;
  object->length = length;
  object->width = width;
  object->pixelCount = record.pixelCount;
  if (!withDetails) return objectAccepted;
  object->topLine = record.topLine;
  object->endLine = run.currentLine;
  object->leftColumn = record.leftExtent;
  object->rightColumn = record.rightExtent;
  object->top = double(uint64_t(record.topLine) * 2) * hph;
  object->end = double(uint64_t(run.currentLine) * 2) * hph;
  object->left = double(uint64_t(record.leftExtent) * 2) * hpw;
  object->right = double(uint64_t(record.rightExtent) * 2) * hpw;
  if (settings.slopeColumns) {
    // least squares of y on x over the object's pixels
    const double n = double(record.pixelCount);
    const SlopeSums& sums = run.slopes[std::size_t(k)];
    const double cov = sums.sumXY - sums.sumX * sums.sumY / n;
    const double varX = sums.sumXX - sums.sumX * sums.sumX / n;
    const double varY = sums.sumYY - sums.sumY * sums.sumY / n;
    if (varX > 0 && varY > 0) {
      object->slope = float(cov / varX);
      // from the slope as stored
      object->intercept = float(sums.sumY / n - double(object->slope) * sums.sumX / n);
      object->r2 = float(cov * cov / (varX * varY));
      object->hasFit = std::fabs(object->r2) < 1.0f;
    }
  }
  return objectAccepted;
}

void finishObject(AnalysisRun& run, int k) {
  const bool wanted = run.detailsWanted;
  ObjectMeasures object;
  const ObjectVerdict verdict = measureObject(run, k, wanted, &object);
  if (run.observer != nullptr && run.observer->objectEnded != nullptr)
    run.observer->objectEnded(run.observer->user, run.records[k], verdict,
                              verdict == objectAccepted ? object.length : 0.0);
  if (verdict != objectAccepted || !wanted) return;
  if (run.observer != nullptr && run.observer->objectAccepted != nullptr)
    run.observer->objectAccepted(run.observer->user, object);
}
