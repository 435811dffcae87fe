// Speed of the per-line core of the analysis on a synthetic A4 scan at
// 600 dpi (5100 x 7000, 8-bit values in 16-bit lines): thin dark curved
// objects that wander, cross and branch, on a noisy light background with a
// few dark specks. Each iteration streams the whole image through the line
// window as the analysis does (the row copied into its slot, thresholded,
// the binary operation, tracking, the copy into the previous line), without
// file I/O, so the figures are the ceiling that the file reader and the
// driver add to.
//
//   build/bench/bench_tracking --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/state.h"
#include "binary/binaryops.h"
#include "measure/measures.h"
#include "measure/objects.h"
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

const std::vector<std::vector<uint16_t>>& rows() {
  static const std::vector<std::vector<uint16_t>> made = makeRows();
  return made;
}

void countObject(void* user, const ObjectMeasures&) { ++*static_cast<uint64_t*>(user); }

// One image through the window protocol.
void analyse(AnalysisRun& run) {
  const std::vector<std::vector<uint16_t>>& source = rows();
  uint16_t** w = app.lineWindow.data();
  const size_t rowBytes = (imageWidth + 2) * sizeof(uint16_t);
  resetObjectStack(run);
  clearLine(w[1]);
  auto track = [&]() {
    ++run.currentLine;
    trackLine(run, w[1], w[2]);
    copyLine(w[1], w[2]);
  };
  if (app.settings.binaryOperation == opNone) {
    for (uint32_t y = 0; y < imageHeight; ++y) {
      std::memcpy(w[2], source[y % distinctRows].data(), rowBytes);
      thresholdLine(w[2]);
      track();
    }
    clearLine(w[2]);
  } else {
    clearLine(w[3]);
    for (int slot = 4; slot <= 6; ++slot) {
      std::memcpy(w[slot], source[slot - 4].data(), rowBytes);
      thresholdLine(w[slot]);
    }
    auto step = [&]() {
      applyBinaryOperation();
      shiftWindow();
      track();
    };
    step();
    for (uint32_t y = 3; y < imageHeight; ++y) {
      std::memcpy(w[6], source[y % distinctRows].data(), rowBytes);
      thresholdLine(w[6]);
      step();
    }
    for (int round = 0; round < 2; ++round) {
      clearLine(w[6]);
      step();
    }
  }
  ++run.currentLine;
  trackLine(run, w[1], w[2]);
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
  std::vector<std::vector<uint16_t>> buffers(7, std::vector<uint16_t>(imageWidth + lineBufferMargin, 0));
  for (int slot = 1; slot <= 6; ++slot) app.lineWindow[slot] = buffers[slot].data();
  rows();
  auto run = std::make_unique<AnalysisRun>();
  run->observer = perObject ? &counter : nullptr;
  run->detailsWanted = perObject;
  for (auto _ : state) {
    analyse(*run);
    benchmark::DoNotOptimize(run->objectCount);
  }
  const double pixels = double(imageWidth) * imageHeight;
  state.counters["MP/s"] = benchmark::Counter(pixels / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["objects"] = double(run->objectCount);
  for (int slot = 1; slot <= 6; ++slot) app.lineWindow[slot] = nullptr;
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
