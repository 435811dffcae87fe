// The streamed thinning and the streamed distance transform, each alone,
// over the thresholded rows of the benchmark image (grey 0 to 140 the
// objects), for objects up to 128 pixels thick; megapixels per second in
// the "MP/s" column, and the skeleton pixels or the object pixels found.
//
// The image: $FILUM_BENCH_IMAGE, or bench/images/a4-8bit.tif (made by
// bench/make-images.py).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/bitrows.h"
#include "core/state.h"
#include "image/imagepass.h"
#include "image/linereader.h"
#include "measure/distance.h"
#include "measure/thinning.h"

namespace {

std::string imagePath() {
  // The variable wins whenever it is set, even to an empty string. The default joins adjacent
  // string literals, so FILUM_SOURCE_DIR must be a literal too.
  const char* path = std::getenv("FILUM_BENCH_IMAGE");
  return path != nullptr ? path : FILUM_SOURCE_DIR "/bench/images/a4-8bit.tif";
}

// Columns are 1-based. The row's bytes are summed, not tested, so the total is a pixel count only
// while a skeleton pixel is stored as 1.
void countSkeleton(void* user, uint32_t, const uint8_t* row) {
  uint64_t& pixels = *static_cast<uint64_t*>(user);
  for (uint32_t c = 1; c <= currentImage().image.width; ++c) pixels += row[c];
}

bool openImage(benchmark::State& state) {
  initState();
  app.imageFileName = currentImage().fileName = imagePath();
  // The depth is checked only after a successful open. Eight bits are required because the limits
  // 0 and 140 used below are grey values.
  if (openImageForAnalysis(currentImage(), {.strict = true}).result == imageReady && currentImage().image.bitsPerSample == 8) return true;
  state.SkipWithError(("cannot read an 8-bit " + app.imageFileName + "; run bench/make-images.py").c_str());
  return false;
}

// Adds the entry count of each call and ignores both arrays.
void countObjectPixels(void* user, uint32_t, const uint32_t*, const uint32_t*, std::size_t count) {
  *static_cast<uint64_t*>(user) += count;
}

void Distances(benchmark::State& state) {
  if (!openImage(state)) return;
  DistanceRows rows;
  std::vector<uint64_t> packed(bitRowWords(currentImage().image.width));
  uint64_t pixels = 0;
  for (auto _ : state) {
    // Restarted for each iteration, so the counter reports one pass over the image, not the sum of
    // them all.
    pixels = 0;
    // 64 is half of the 128-pixel thickness that Thin asks for.
    beginDistances(rows, currentImage().image.width, 64);
    beginImagePass(currentImage());
    for (uint32_t row = 0; row < currentImage().image.height; ++row) {
      // Reading and thresholding happen inside the timed loop, so they are part of the measured
      // speed.
      if (!readBinaryRow(currentImage(), packed.data(), 0, 140)) break;
      distanceRow(rows, packed.data(), countObjectPixels, &pixels);
    }
    // Takes the callback again because rows can still be reported after the last input row; the
    // count is complete only after this call.
    finishDistances(rows, countObjectPixels, &pixels);
    closeImageFile(currentImage());
  }
  closeImageForAnalysis(currentImage());
  // The library multiplies this per-pass figure by the iterations and divides by the time: 35.7 MP
  // a pass, 10 passes in 5 s, gives 71.4 MP/s.
  state.counters["MP/s"] = benchmark::Counter(double(currentImage().image.width) * double(currentImage().image.height) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
  state.counters["objectPixels"] = double(pixels);
}

void Thin(benchmark::State& state) {
  if (!openImage(state)) return;
  Thinning thinning;
  std::vector<uint64_t> packed(bitRowWords(currentImage().image.width));
  uint64_t pixels = 0;
  for (auto _ : state) {
    pixels = 0;
    beginThinning(thinning, currentImage().image.width, thinningPairsFor(128));
    beginImagePass(currentImage());
    for (uint32_t row = 0; row < currentImage().image.height; ++row) {
      if (!readBinaryRow(currentImage(), packed.data(), 0, 140)) break;
      thinRow(thinning, packed.data(), countSkeleton, &pixels);
    }
    // Kept inside the timing and before the counter is read, as in Distances.
    finishThinning(thinning, countSkeleton, &pixels);
    closeImageFile(currentImage());
  }
  closeImageForAnalysis(currentImage());
  state.counters["MP/s"] = benchmark::Counter(double(currentImage().image.width) * double(currentImage().image.height) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
  state.counters["skeleton"] = double(pixels);
}

}  // namespace

// Wall-clock time makes the rate include waits for the file, which CPU time would leave out.
BENCHMARK(Thin)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Distances)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
