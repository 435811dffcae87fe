// Speed of the per-line core of the analysis on a synthetic A4 scan at
// 600 dpi (5100 x 7000, 8-bit values, thresholded once into packed rows):
// thin dark curved objects that wander, cross and branch, on a noisy light
// background with a few dark specks. Each iteration streams the whole image
// through the analysis's steps (the packed row copied into its place, the
// binary operation, the runs found and tracked), without file I/O or the
// thresholding the reader does as it reads, so the figures are the ceiling
// that the file reader and the driver add to.
//
//   build/bench/bench_tracking --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/bitrows.h"
#include "core/state.h"
#include "binary/binaryops.h"
#include "measure/measures.h"
#include "measure/objects.h"
#include "measure/runs.h"
#include "measure/tracking.h"

namespace {

constexpr uint32_t imageWidth = 5100;
constexpr uint32_t imageHeight = 7000;
constexpr uint32_t distinctRows = 1000;  // the stream repeats them; every curve's period divides 1000

// Rows 1-based inside buffers of width + 10 values, as the line reader leaves them.
std::vector<std::vector<uint16_t>> makeRows() {
  std::mt19937 random(1);
  std::uniform_int_distribution<int> noise(170, 255);
  std::uniform_int_distribution<int> speck(0, 99999);
  std::vector<std::vector<uint16_t>> rows(distinctRows, std::vector<uint16_t>(imageWidth + lineBufferMargin, 0));
  const int curves = 32;  // about 48 runs a line, as in bench/make-images.py's A4 image
  for (uint32_t y = 0; y < distinctRows; ++y) {
    std::vector<uint16_t>& row = rows[y];
    for (uint32_t j = 1; j <= imageWidth; ++j) row[j] = uint16_t(noise(random));
    for (int c = 0; c < curves; ++c) {
      const double base = (c + 0.5) * imageWidth / curves;
      const int period = (c % 4 + 1) * 250;  // 250 to 1000 lines
      const double amplitude = 40 + 25 * (c % 5);
      const double x = base + amplitude * std::sin(2 * M_PI * y / period + c);
      const int thickness = 2 + c % 3;
      for (int k = 0; k < thickness; ++k) {
        const long j = long(x) + k;
        if (j >= 1 && j <= long(imageWidth)) row[j] = uint16_t(20 + (k * 13) % 40);
      }
      // a side branch on every other curve, leaving and rejoining it
      if (c % 2 == 0) {
        const double bx = x + 30 * std::fabs(std::sin(2 * M_PI * y / 500));
        const long j = long(bx);
        if (j >= 1 && j + 1 <= long(imageWidth)) row[j] = row[j + 1] = 40;
      }
    }
    for (uint32_t j = 1; j <= imageWidth; ++j)
      if (speck(random) < 3) row[j] = 30;
  }
  return rows;
}

// The rows thresholded and packed, as the reader hands them on.
const std::vector<std::vector<uint64_t>>& rows() {
  static const std::vector<std::vector<uint64_t>> made = [] {
    std::vector<std::vector<uint64_t>> packed;
    for (std::vector<uint16_t> row : makeRows()) {
      thresholdLine(row.data(), imageWidth, app.settings.lowerThreshold, app.settings.upperThreshold);
      packed.emplace_back(bitRowWords(imageWidth));
      packLine(row.data(), imageWidth, packed.back().data());
    }
    return packed;
  }();
  return made;
}

void countObject(void* user, const ObjectMeasures&) { ++*static_cast<uint64_t*>(user); }

// One image through the steps of the analysis.
void analyse(AnalysisRun& run, RunLine (&lines)[2], BinaryWindow& window) {
  const std::vector<std::vector<uint64_t>>& source = rows();
  const std::size_t rowBytes = bitRowWords(imageWidth) * sizeof(uint64_t);
  TrackerSettings settings;
  settings.width = imageWidth;
  settings.height = imageHeight;
  settings.halfPixelWidth = app.halfPixelWidth;
  settings.halfPixelHeight = app.halfPixelHeight;
  settings.positionColumns = app.settings.positionColumns;
  settings.slopeColumns = app.settings.slopeColumns;
  resetObjectStack(run, settings);
  int above = 0;
  lines[0].count = 0;
  auto track = [&](const uint64_t* row) {
    ++run.currentLine;
    extractRuns(row, imageWidth, lines[1 - above]);
    trackRuns(run, lines[above], lines[1 - above]);
    above = 1 - above;
  };
  if (app.settings.binaryOperation == opNone) {
    for (uint32_t y = 0; y < imageHeight; ++y) track(source[y % distinctRows].data());
  } else {
    beginBinaryWindow(window, imageWidth, app.settings.binaryOperation, app.settings.testCoefficient);
    for (int k = 0; k < 3; ++k) std::memcpy(windowRow(window, k), source[std::size_t(k)].data(), rowBytes);
    primeBinaryWindow(window);
    track(binaryStep(window));
    for (uint32_t y = 3; y < imageHeight; ++y) {
      std::memcpy(windowRow(window), source[y % distinctRows].data(), rowBytes);
      track(binaryStep(window));
    }
    for (int round = 0; round < 2; ++round) {
      clearBits(windowRow(window), imageWidth);
      track(binaryStep(window));
    }
  }
  lines[1 - above].count = 0;
  ++run.currentLine;
  trackRuns(run, lines[above], lines[1 - above]);
}

void BM_Pipeline(benchmark::State& state) {
  initState();
  app.image.width = imageWidth;
  app.image.height = imageHeight;
  app.halfPixelWidth = app.halfPixelHeight = 0.5 / (600 / 2.54);
  app.settings.lowerThreshold = 0;
  app.settings.upperThreshold = 100;
  app.settings.binaryOperation = uint8_t(state.range(0));
  app.settings.testCoefficient = 3;
  const bool perObject = state.range(1) != 0;
  uint64_t objects = 0;
  TrackingObserver counter;
  counter.user = &objects;
  counter.objectAccepted = countObject;
  RunLine lines[2];
  sizeRunLine(lines[0], imageWidth);
  sizeRunLine(lines[1], imageWidth);
  BinaryWindow window;
  rows();
  auto run = std::make_unique<AnalysisRun>();
  run->observer = perObject ? &counter : nullptr;
  run->detailsWanted = perObject;
  for (auto _ : state) {
    analyse(*run, lines, window);
    benchmark::DoNotOptimize(run->objectCount);
  }
  const double pixels = double(imageWidth) * imageHeight;
  state.counters["MP/s"] = benchmark::Counter(pixels / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["objects"] = double(run->objectCount);
}

}  // namespace

// operation (1 none, 2 dilation, 3 erosion, 4 opening, 5 closing), per-object output
BENCHMARK(BM_Pipeline)
    ->ArgNames({"op", "perObject"})
    ->Args({opNone, 0})
    ->Args({opNone, 1})
    ->Args({opDilation, 0})
    ->Args({opErosion, 0})
    ->Args({opOpening, 0})
    ->Args({opClosing, 0})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
