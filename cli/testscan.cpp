#include "cli/testscan.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double mmPerInch = 25.4;
constexpr uint8_t background = 225, wireGrey = 40;  // a washed root on a scanner's light lid
constexpr double noiseLevels = 4;                    // standard deviation, grey levels
constexpr int samples = 3;                           // per pixel side: the mean over the pixel's area
constexpr double shortestWire = 12;                  // mm; longer for thick wires, at least 4.5 diameters
constexpr uint64_t noiseSeed = 0x5eed5eedULL;

// Where a wire lies: the distance from a point to its centre line within
// its span (flat ends), or a large number beyond.
struct Shape {
  bool arc = false;
  double xa = 0, ya = 0, dx = 0, dy = 0;   // a segment: start and direction (unit)
  double length = 0;                       // pixels
  double cx = 0, cy = 0, radius = 0;       // an arc from angle 0 to 90 degrees (y down)
};

double distanceTo(const Shape& s, double x, double y) {
  constexpr double beyond = 1e9;
  if (s.arc) {
    // the quarter from angle 0 to 90 degrees: right of and below the centre
    if (x < s.cx || y < s.cy) return beyond;
    return std::fabs(std::hypot(x - s.cx, y - s.cy) - s.radius);
  }
  const double t = (x - s.xa) * s.dx + (y - s.ya) * s.dy;
  if (t < 0 || t > s.length) return beyond;
  return std::fabs((x - s.xa) * s.dy - (y - s.ya) * s.dx);
}

// The share of pixel (x, y) that the wire of half width covers: whole or
// none far from the edge, else the mean of samples x samples points.
double coverage(const Shape& s, double half, uint32_t x, uint32_t y) {
  constexpr double pixelReach = 0.75;  // beyond half the pixel's diagonal an edge cannot cross it
  const double centre = distanceTo(s, x, y);
  if (centre < half - pixelReach) {
    // inside the band; near an end the samples still decide
    if (distanceTo(s, x - pixelReach, y) < half && distanceTo(s, x + pixelReach, y) < half &&
        distanceTo(s, x, y - pixelReach) < half && distanceTo(s, x, y + pixelReach) < half)
      return 1;
  } else if (centre > half + pixelReach && centre < 1e8) {
    return 0;
  }
  int inside = 0;
  for (int j = 0; j < samples; ++j)
    for (int i = 0; i < samples; ++i) {
      const double px = x + (i + 0.5) / samples - 0.5, py = y + (j + 0.5) / samples - 0.5;
      if (distanceTo(s, px, py) <= half) ++inside;
    }
  return double(inside) / (samples * samples);
}

// Paints the wire's cover of each pixel of its cell, in 255ths (a pixel's
// 3 x 3 samples give ninths, which 255ths hold to within a thousandth).
void paint(std::vector<uint8_t>& cover, uint32_t width, const Shape& s, double diameter, uint32_t x0, uint32_t y0,
           uint32_t x1, uint32_t y1) {
  for (uint32_t y = y0; y < y1; ++y)
    for (uint32_t x = x0; x < x1; ++x)
      cover[std::size_t(y) * width + x] = uint8_t(255 * coverage(s, diameter / 2, x, y) + 0.5);
}

// A deterministic generator (SplitMix64) and a noise of about normal shape:
// the sum of four uniforms, scaled to the standard deviation wanted.
struct Noise {
  uint64_t state = noiseSeed;
  double uniform() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return double((z ^ (z >> 31)) >> 11) / double(uint64_t(1) << 53);
  }
  double next() {
    constexpr double sumsDeviation = 0.57735;  // of four uniforms of 0 to 1: sqrt(4 / 12)
    return (uniform() + uniform() + uniform() + uniform() - 2) / sumsDeviation * noiseLevels;
  }
};

// The wire of cell (column, row): straight at an angle, or the arc.
Shape wireShape(int column, double length, double cellLeft, double cellTop, double cell) {
  // each wire's centre lies elsewhere in its pixel, as a scanner's would:
  // a straight wire along the rows or columns is measured at one phase
  constexpr double goldenStep = 0.618034;
  const double phase = std::fmod((column + 1) * goldenStep, 1.0);
  cellLeft += phase;
  cellTop += phase;
  cell -= 1;
  Shape s;
  s.length = length;
  if (column == wiresPerDiameter - 1) {
    s.arc = true;
    s.radius = length / (std::numbers::pi / 2);
    s.cx = cellLeft + (cell - s.radius) / 2;
    s.cy = cellTop + (cell - s.radius) / 2;
    return s;
  }
  const double angle = column * std::numbers::pi / 8;  // 0, 22.5, 45, 67.5 and 90 degrees
  s.dx = std::cos(angle);
  s.dy = std::sin(angle);
  s.xa = cellLeft + cell / 2 - s.dx * length / 2;
  s.ya = cellTop + cell / 2 - s.dy * length / 2;
  return s;
}

}  // namespace

void drawTestScan(TestScan& scan, double dpi, const std::vector<double>& diameters) {
  scan.dpi = dpi;
  scan.diameters = diameters;
  const double perMm = dpi / mmPerInch;
  const double thickest = diameters.empty() ? 0 : *std::max_element(diameters.begin(), diameters.end());
  scan.wireLength = std::max(shortestWire, 4.5 * thickest);
  // a cell holds its wire and a margin of a diameter and a millimetre
  const auto cell = uint32_t(std::ceil((scan.wireLength + thickest + 1) * perMm));
  MemoryImage& im = scan.image;
  im.width = cell * wiresPerDiameter;
  im.height = cell * uint32_t(diameters.size());
  im.dotsPerCm = 0;  // the run's --dpi gives it its resolution, as for any image without one
  // the cover first, then the grey in its place: one byte a pixel
  std::vector<uint8_t>& cover = im.pixels;
  cover.assign(std::size_t(im.width) * im.height, 0);
  scan.wires.clear();
  for (std::size_t k = 0; k < diameters.size(); ++k)
    for (int c = 0; c < wiresPerDiameter; ++c) {
      TestWire w;
      w.diameter = int(k);
      w.length = scan.wireLength;
      w.cellLeft = cell * uint32_t(c);
      w.cellTop = cell * uint32_t(k);
      w.cellSize = cell;
      scan.wires.push_back(w);
      const Shape s = wireShape(c, scan.wireLength * perMm, w.cellLeft, w.cellTop, cell);
      paint(cover, im.width, s, diameters[k] * perMm, w.cellLeft, w.cellTop, w.cellLeft + cell, w.cellTop + cell);
    }
  Noise noise;
  for (uint8_t& p : cover) {
    const double grey = background - (background - wireGrey) * (p / 255.0) + noise.next();
    p = uint8_t(std::clamp(grey + 0.5, 0.0, 255.0));
  }
}

int wireAt(const TestScan& scan, double x, double y) {
  for (std::size_t k = 0; k < scan.wires.size(); ++k) {
    const TestWire& w = scan.wires[k];
    if (x >= w.cellLeft && x < w.cellLeft + w.cellSize && y >= w.cellTop && y < w.cellTop + w.cellSize) return int(k);
  }
  return -1;
}
