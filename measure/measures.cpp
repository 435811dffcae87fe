// Boundary tracing and the final measures.
//
// Each segment length is a 64-bit double computed in a fixed order (the
// step corrections as stored reciprocals); the perimeter adds them in fixed
// point, exactly, and is rounded once when the object is measured. The fit
// works from integer moments. So every printed digit is reproducible and
// independent of the order in which the tracker visits its records.
#include "measure/measures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// The step corrections of one-pixel steps, indexed by the larger extent div
// 2 (2 and 3 use entry 1, ..., 12 entry 6), as reciprocals.
constexpr double stepCorrection[7] = {1.0,
                                      1.0 / 1.008941393882,
                                      1.0 / 1.00595333963,
                                      1.0 / 1.001183080117,
                                      1.0 / 1.000359468855,
                                      1.0 / 1.000143059064,
                                      1.0 / 1.000067707825};

double computeDistance(const StepLengths& steps, uint32_t a, uint32_t b) {
  const double dx = a * steps.halfPixelWidth;
  const double dy = b * steps.halfPixelHeight;
  double d = std::sqrt(dx * dx + dy * dy);
  const uint32_t smaller = a < b ? a : b;
  const uint32_t larger = a < b ? b : a;
  if (smaller == 2 && larger <= 12) d *= stepCorrection[larger / 2];
  return d;
}

inline FixedLength fixedStep(const StepLengths& steps, uint32_t a, uint32_t b) {
#ifdef FILUM_TRACE_SEGMENTS
  // every segment's length on standard error, exactly, for bench/exact-sums.py
  std::fprintf(stderr, "segment %a\n", scaledDistance(steps, a, b));
#endif
  if (a < tableSteps && b < tableSteps) return steps.fixed[a][b];
  return toFixedLength(steps, computeDistance(steps, a, b));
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
FixedLength stepSide(const Side& s, bool runIsOneColumn, int32_t y, const StepLengths& steps, bool& measured) {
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
  if (!f) return 0;
  return fixedStep(steps, g ? 2 : uint32_t(std::abs(bx - ax)), uint32_t(std::abs(by - ay)));
}

}  // namespace


void prepareStepLengths(StepLengths& steps, const TrackerSettings& settings) {
  steps.halfPixelWidth = settings.halfPixelWidth;
  steps.halfPixelHeight = settings.halfPixelHeight;
  // The shortest step is half a pixel's width or height (a = 1 or b = 1);
  // every longer one is a multiple of that one's last significant bit. The
  // longest perimeter: four segments a record a line, as many records as
  // columns, each at most the image's diagonal.
  const double shortest = std::fmin(settings.halfPixelWidth, settings.halfPixelHeight);
  const double w = settings.width + 3.0, h = settings.height + 2.0;
  const double longest = 4.0 * w * h * computeDistance(steps, uint32_t(2 * w), uint32_t(2 * h)) + 1.0;
  int bits = 64;
  if (std::isfinite(shortest) && shortest > 0 && std::isfinite(longest)) {
    bits = 52 - std::ilogb(shortest);
    const int whole = std::ilogb(longest) + 2;  // bits above the point, with one to spare
    if (bits > 126 - whole) bits = 126 - whole;
  }
  steps.fractionBits = bits;
  for (uint32_t a = 0; a < tableSteps; ++a)
    for (uint32_t b = 0; b < tableSteps; ++b) {
      steps.length[a][b] = computeDistance(steps, a, b);
      steps.fixed[a][b] = toFixedLength(steps, steps.length[a][b]);
    }
}

FixedLength toFixedLength(const StepLengths& steps, double length) {
  const double scaled = std::ldexp(length, steps.fractionBits);
  // 2^127: beyond any perimeter; a resolution of nonsense saturates
  if (!(scaled > 0)) return 0;
  if (!(scaled < 0x1p127)) return FixedLength(1) << 127;
  return FixedLength(scaled);
}

double lengthOf(const StepLengths& steps, FixedLength fixed) {
  return std::ldexp(double(fixed), -steps.fractionBits);
}

double scaledDistance(const StepLengths& steps, uint32_t a, uint32_t b) {
  if (a < tableSteps && b < tableSteps) return steps.length[a][b];
  return computeDistance(steps, a, b);
}

void boundaryStep(const StepLengths& steps, ObjectRecord& record, uint32_t currentLine) {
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
  const FixedLength leftLength =
      stepSide<-1>(Side{l0, l1, record.leftAnchorX, record.leftAnchorY, record.leftEndX, record.leftEndY},
                   runIsOneColumn, y, steps, leftMeasured);
  FixedLength rightLength =
      stepSide<+1>(Side{r0, r1, record.rightAnchorX, record.rightAnchorY, record.rightEndX, record.rightEndY},
                   runIsOneColumn, y, steps, rightMeasured);

  // The bottom segment joins the two boundaries across the object's last
  // line. It looks at the left side's last segment only: the measure is not
  // mirror-symmetric, and the calibration depends on that.
  if (closing && rightMeasured && (record.leftEndY - record.leftAnchorY <= 2 || !runIsOneColumn)) {
    rightLength += fixedStep(steps, uint32_t(std::abs(record.rightEndX - record.leftEndX)), 2);
  }
  record.perimeter += leftLength + rightLength;
  if (closing) {
    record.curLeft = 0;
    record.curRight = 0;
  }
}

namespace {

// The sum of n doubles rounded once to the nearest (the partial sums kept
// exact, Shewchuk's way; at most 8 terms).
double exactSum(const double* terms, int n) {
  double partials[8];
  int m = 0;
  for (int k = 0; k < n; ++k) {
    double x = terms[k];
    int i = 0;
    for (int j = 0; j < m; ++j) {
      double y = partials[j];
      if (std::fabs(x) < std::fabs(y)) std::swap(x, y);
      const double hi = x + y;
      const double lo = y - (hi - x);
      if (lo != 0.0) partials[i++] = lo;
      x = hi;
    }
    m = i;
    partials[m++] = x;
  }
  if (m == 0) return 0.0;
  // from the largest partial down, stopping where the rest cannot change it
  int j = m - 1;
  double hi = partials[j], lo = 0.0;
  while (j > 0) {
    const double x = hi, y = partials[--j];
    hi = x + y;
    lo = y - (hi - x);
    if (lo != 0.0) break;
  }
  // half-way: the partials below decide the direction
  if (j > 0 && ((lo < 0 && partials[j - 1] < 0) || (lo > 0 && partials[j - 1] > 0))) {
    const double y = lo * 2, x = hi + y;
    if (y == x - hi) hi = x;
  }
  return hi;
}

// a x b as hi + lo, exactly.
inline void exactProduct(double a, double b, double& hi, double& lo) {
  hi = a * b;
  lo = std::fma(a, b, -hi);
}

}  // namespace

bool fitOf(const Moments& m, int64_t pixels, double halfPixelWidth, double halfPixelHeight, ObjectMeasures* object) {
  // n times the covariance and the variances of column j and line i, exact
  using Wide = __int128;
  const Wide n = pixels;
  const Wide sj = Wide(m.sumJ), si = Wide(m.sumI);
  const Wide cov = n * Wide(m.sumIJ) - sj * si;
  const Wide varJ = n * Wide(m.sumJJ) - sj * sj;
  const Wide varI = n * Wide(m.sumII) - si * si;
  if (varJ <= 0 || varI <= 0) return false;
  // x = 2 halfPixelWidth j, y = 2 halfPixelHeight i: the slope of y on x is
  // that of i on j times halfPixelHeight / halfPixelWidth
  const double c = double(cov), vj = double(varJ), vi = double(varI);
  object->slope = float(c / vj * (halfPixelHeight / halfPixelWidth));
  // From the slope as stored: (2 halfPixelHeight sumI - slope 2
  // halfPixelWidth sumJ) / n, the difference exact before its rounding (the
  // two terms are often nearly equal). The sums are below 2^53, so exact as
  // doubles; each product is split into two doubles that add up to it.
  const double s = double(object->slope);
  double terms[6];
  exactProduct(halfPixelHeight, double(m.sumI), terms[0], terms[1]);
  double sw = 0, swLow = 0;
  exactProduct(s, halfPixelWidth, sw, swLow);
  exactProduct(-sw, double(m.sumJ), terms[2], terms[3]);
  exactProduct(-swLow, double(m.sumJ), terms[4], terms[5]);
  object->intercept = float(2.0 * exactSum(terms, 6) / double(pixels));
  object->r2 = float((c / vj) * (c / vi));
  return std::fabs(object->r2) < 1.0f;
}

ObjectVerdict measureObject(AnalysisRun& run, const ObjectNode& node, bool withDetails, ObjectMeasures* object) {
  if (node.perimeter == 0) return objectUnmeasured;  // neither counted nor written; its pixels stay in the total
  const double perimeter = lengthOf(run.steps, node.perimeter);
  const TrackerSettings& settings = run.settings;
  const double hpw = settings.halfPixelWidth;
  const double hph = settings.halfPixelHeight;

  const double area = double(node.pixelCount * 4) * hpw * hph;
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
    run.objectPixelTotal -= node.pixelCount;
    run.ignoredCount += 1;
    run.ignoredPixels += node.pixelCount;
    run.ignoredArea += area;
    run.ignoredLength += length;
    return objectIgnored;
  }

  run.totalLength += length;
  run.objectCount += 1;
  run.totalPerimeter += perimeter;
  run.acceptedPixels += node.pixelCount;
  run.totalArea += area;

  *object = ObjectMeasures();
  object->number = run.objectCount;
  object->perimeter = perimeter;
  object->area = area;
  object->length = length;
  object->width = width;
  object->pixelCount = node.pixelCount;
  if (!withDetails) return objectAccepted;
  object->topLine = node.topLine;
  object->endLine = run.currentLine;
  object->leftColumn = node.leftExtent;
  object->rightColumn = node.rightExtent;
  object->top = double(uint64_t(node.topLine) * 2) * hph;
  object->end = double(uint64_t(run.currentLine) * 2) * hph;
  object->left = double(uint64_t(node.leftExtent) * 2) * hpw;
  object->right = double(uint64_t(node.rightExtent) * 2) * hpw;
  if (settings.slopeColumns) object->hasFit = fitOf(node.moments, node.pixelCount, hpw, hph, object);
  return objectAccepted;
}

void finishObject(AnalysisRun& run, const ObjectNode& node) {
  const bool wanted = run.detailsWanted;
  ObjectMeasures object;
  const ObjectVerdict verdict = measureObject(run, node, wanted, &object);
  if (run.observer != nullptr && run.observer->objectEnded != nullptr) {
    // what the observers know of an object: its tag, pixels and extents
    ObjectRecord ended = freshRecord(run.settings);
    ended.tag = node.tag;
    ended.pixelCount = node.pixelCount;
    ended.perimeter = node.perimeter;
    ended.leftExtent = node.leftExtent;
    ended.rightExtent = node.rightExtent;
    ended.topLine = node.topLine;
    run.observer->objectEnded(run.observer->user, ended, verdict, verdict == objectAccepted ? object.length : 0.0);
  }
  if (verdict != objectAccepted || !wanted) return;
  if (run.observer != nullptr && run.observer->objectAccepted != nullptr)
    run.observer->objectAccepted(run.observer->user, object);
}
