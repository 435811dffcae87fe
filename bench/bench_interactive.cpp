// The interactive analysis beside filum-batch's, in-process on the headless
// console: the same image and settings, once with the batch tool's hooks
// (the summary dropped) and once as the menu loop runs it (the progress
// window with its marks, the keyboard polled between rows, the summary
// written on the screen). The poll and the marks must cost nothing
// measurable: the two MP/s figures stay within 10%.
//
// peakMiB is the process's peak resident memory after the benchmark; run
// each benchmark in its own process to compare it:
//   build/bench/bench_interactive --benchmark_filter=Batch
//   build/bench/bench_interactive --benchmark_filter=Screen
// The image: $FILUM_BENCH_IMAGE, or bench/images/a4-8bit.tif.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "analysis/driver.h"
#include "image/imagepass.h"
#include "app/analysisscreen.h"
#include "core/state.h"
#include "platform/console/headless.h"
#include "ui/windows.h"

namespace {

std::string imagePath() {
  const char* path = std::getenv("FILUM_BENCH_IMAGE");
  return path != nullptr ? path : FILUM_SOURCE_DIR "/bench/images/a4-8bit.tif";
}

double peakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// Opens the benchmark image with graphics off and thresholds 0 to 140; false
// (and the benchmark skipped) when it cannot be read.
bool openBenchImage(benchmark::State& state) {
  app.imageFileName = currentImage().fileName = imagePath();
  app.settings.graphicsDuringAnalysis = false;
  app.settings.lowerThreshold = 0;
  app.settings.upperThreshold = 140;
  if (openImageForAnalysis(currentImage(), {.strict = true}).result != imageReady) {
    state.SkipWithError(("cannot read " + app.imageFileName + "; run bench/make-images.py").c_str());
    return false;
  }
  return true;
}

void finishCounters(benchmark::State& state) {
  state.counters["MP/s"] = benchmark::Counter(double(currentImage().image.width) * double(currentImage().image.height) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peakMiB"] = peakMiB();
}

void Batch(benchmark::State& state) {
  initState();
  AnalysisHooks hooks;
  for (auto _ : state) {
    if (!openBenchImage(state)) return;
    currentImage().settings = app.settings;
    analyzeImage(currentImage(), &hooks);
    closeImageForAnalysis(currentImage());
  }
  finishCounters(state);
}

void Screen(benchmark::State& state) {
  initState();
  startHeadlessConsole();
  openWindow(1, 1, 80, 25, "", false, 0x1E, 0x1E);  // the background, as the program has it
  for (auto _ : state) {
    if (!openBenchImage(state)) return;
    analyzeOnScreen();
    closeImageForAnalysis(currentImage());
  }
  finishCounters(state);
}

}  // namespace

BENCHMARK(Batch)->Unit(benchmark::kMillisecond);
BENCHMARK(Screen)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
