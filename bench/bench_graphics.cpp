// The graphics display on the A4 benchmark image, in-process:
//
//   Highlight/headless, Highlight/window: the threshold display from its
//     start to the full picture shown (the side panel, the one pass over
//     the image that draws it and counts its histogram, the histogram), on
//     the headless screen and in the SDL2 window; compare its MP/s with
//     bench_interactive's Batch, one analysis pass over the same file.
//   Recolour/window: one threshold step as a key makes it: a colour
//     register rewritten, the registers written, the frame shown.
//   Analysis/text, Analysis/headless, Analysis/window: the interactive
//     analysis with the text progress window, and with the objects drawn on
//     the headless screen and in the window.
//
// The window benchmarks need a display ($DISPLAY, e.g. Xvfb :99) and a
// build with SDL2; they are skipped otherwise. The image:
// $FILUM_BENCH_IMAGE, or bench/images/a4-8bit.tif.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "image/imagepass.h"
#include "app/analysisscreen.h"
#include "core/state.h"
#include "graphics/graphicsdialog.h"
#include "graphics/highlight.h"
#include "graphics/thresholddialog.h"
#include "platform/screen/graphics.h"
#include "platform/console/headless.h"
#include "ui/windows.h"
#if FILUM_HAVE_SDL2
#include "platform/screen/sdl.h"
#endif

namespace {

enum Backend { textOnly = 0, headless = 1, window = 2 };

std::string imagePath() {
  const char* path = std::getenv("FILUM_BENCH_IMAGE");
  return path != nullptr ? path : FILUM_SOURCE_DIR "/bench/images/a4-8bit.tif";
}

// The console, the backend and graphics started; false (the benchmark
// skipped) when the window cannot open.
bool startDisplay(benchmark::State& state, Backend backend) {
  static bool started = false;
  if (!started) {
    initState();
    startHeadlessConsole();
    openWindow(1, 1, 80, 25, "", false, 0x1E, 0x1E);  // the background, as the program has it
    started = true;
  }
  app.settings.graphicsDuringAnalysis = backend != textOnly;
  if (backend == textOnly) return true;
  closeGraphics();
  app.maxColor = 0;
  if (backend == headless) {
    startHeadlessGraphics();
  } else {
#if FILUM_HAVE_SDL2
    setGraphicsBackend(sdlGraphicsBackend());
#else
    state.SkipWithError("built without SDL2");
    return false;
#endif
  }
  if (initGraphics(app.driverPath) != graphOk) {
    state.SkipWithError("no display for the graphics window (set DISPLAY)");
    return false;
  }
  app.maxColor = uint8_t(graphMaxColor());
  app.screenMaxX = uint16_t(graphMaxX());
  app.screenMaxY = uint16_t(graphMaxY());
  return true;
}

bool openBenchImage(benchmark::State& state) {
  app.imageFileName = currentImage().fileName = imagePath();
  app.settings.lowerThreshold = 0;
  app.settings.upperThreshold = 140;
  if (openImageForAnalysis(currentImage(), {.strict = true}).result != imageReady) {
    state.SkipWithError(("cannot read " + app.imageFileName + "; run bench/make-images.py").c_str());
    return false;
  }
  app.imageLoaded = true;
  return true;
}

void megapixels(benchmark::State& state) {
  state.counters["MP/s"] = benchmark::Counter(double(currentImage().image.width) * double(currentImage().image.height) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

void Highlight(benchmark::State& state) {
  if (!startDisplay(state, Backend(state.range(0)))) return;
  static HighlightState h;
  for (auto _ : state) {
    if (!openBenchImage(state)) return;
    setGraphMode();
    beginHighlight(h);
    presentGraphics();
    state.PauseTiming();
    endHighlight(h);
    closeImageForAnalysis(currentImage());
    state.ResumeTiming();
  }
  megapixels(state);
}

void Recolour(benchmark::State& state) {
  if (!startDisplay(state, Backend(state.range(0)))) return;
  if (!openBenchImage(state)) return;
  static HighlightState h;
  setGraphMode();
  beginHighlight(h);
  int level = 2;
  for (auto _ : state) {
    // the lower threshold one level down, as the Right arrow moves it
    highlightLevel(level);
    writePalette(0, 256, workPalette);
    presentGraphics();
    level = level < 253 ? level + 1 : 2;
  }
  endHighlight(h);
  closeImageForAnalysis(currentImage());
}

void Analysis(benchmark::State& state) {
  if (!startDisplay(state, Backend(state.range(0)))) return;
  for (auto _ : state) {
    if (!openBenchImage(state)) return;
    analyzeOnScreen();
    closeImageForAnalysis(currentImage());
  }
  megapixels(state);
}

}  // namespace

BENCHMARK(Highlight)->ArgName("backend")->Arg(headless)->Arg(window)->Unit(benchmark::kMillisecond);
BENCHMARK(Recolour)->ArgName("backend")->Arg(headless)->Arg(window)->Unit(benchmark::kMicrosecond);
BENCHMARK(Analysis)->ArgName("backend")->Arg(textOnly)->Arg(headless)->Arg(window)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
