// The analysis of one image in-process, without a binary operation and with
// each of the four, beside a plain read of the same file that counts its
// dark bytes. Megapixels per second in the "MP/s" column.
//
// The image: $FILUM_BENCH_IMAGE, or bench/images/a4-8bit.tif (made by
// bench/make-images.py). bench/run-bench.py measures the whole process and
// its peak memory; see bench/README.md for the numbers.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/driver.h"
#include "image/imagepass.h"
#include "core/state.h"

namespace {

std::string imagePath() {
  const char* path = std::getenv("FILUM_BENCH_IMAGE");
  return path != nullptr ? path : FILUM_SOURCE_DIR "/bench/images/a4-8bit.tif";
}

// Reads the header of the benchmark image; false when it is missing.
bool openBenchImage(benchmark::State& state) {
  initState();
  app.imageFileName = currentImage().fileName = imagePath();
  ImageOpenResult result = openImageForAnalysis(currentImage(), {.strict = true}).result;
  closeImageForAnalysis(currentImage());
  if (result != imageReady) {
    state.SkipWithError(("cannot read " + app.imageFileName + "; run bench/make-images.py").c_str());
    return false;
  }
  return true;
}

double megapixels() { return double(currentImage().image.width) * double(currentImage().image.height) / 1e6; }

void PlainRead(benchmark::State& state) {
  if (!openBenchImage(state)) return;
  std::vector<unsigned char> block(1 << 20);
  for (auto _ : state) {
    std::FILE* file = std::fopen(app.imageFileName.c_str(), "rb");
    uint64_t dark = 0;
    std::size_t n;
    while ((n = std::fread(block.data(), 1, block.size(), file)) > 0)
      for (std::size_t i = 0; i < n; ++i) dark += block[i] <= 140;
    std::fclose(file);
    benchmark::DoNotOptimize(dark);
  }
  state.counters["MP/s"] = benchmark::Counter(megapixels(), benchmark::Counter::kIsIterationInvariantRate);
}

void Analyze(benchmark::State& state) {
  if (!openBenchImage(state)) return;
  Settings settings;
  settings.graphicsDuringAnalysis = false;
  settings.binaryOperation = static_cast<uint8_t>(state.range(0));
  settings.testCoefficient = 3;
  settings.lowerThreshold = 0;
  settings.upperThreshold = 140;
  AnalysisHooks hooks;
  uint32_t objects = 0;
  for (auto _ : state) {
    app.settings = settings;
    if (openImageForAnalysis(currentImage(), {.strict = true}).result != imageReady) {
      state.SkipWithError("no memory for the line buffers");
      return;
    }
    ImageResults results;
    currentImage().settings = app.settings;
    analyzeImage(currentImage(), &hooks, &results);
    objects = results.objectCount;
    closeImageForAnalysis(currentImage());
  }
  state.counters["MP/s"] = benchmark::Counter(megapixels(), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["objects"] = objects;
}

}  // namespace

BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond);
// 1 none, 2 dilation, 3 erosion, 4 opening, 5 closing
BENCHMARK(Analyze)->DenseRange(1, 5)->ArgName("op")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
