// Bytes sent to the terminal for opening and closing the Preferences dialog
// over the start-up screen. The terminal redraws only the cells that
// changed, so this is the dialog's rectangle twice (drawn, then the cells
// under it put back), not two whole screens.
//
//   build-ui/bench/bench_dialog
//
// reports bytesPerOpenClose next to cellsPerOpenClose (the dialog's cells,
// drawn and put back) and bytesFullScreen (the first paint of the start-up
// screen). Measured: about 2330 bytes for 1596 cells, against about 1630
// bytes for the first paint of the mostly blank start-up screen.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "app/preferences.h"
#include "app/program.h"
#include "core/state.h"
#include "platform/console/console.h"
#include "platform/console/terminal.h"
#include "ui/menu.h"
#include "ui/windows.h"

namespace {

bool startScreen(uint64_t* fullScreenBytes) {
  static bool started = false;
  static uint64_t firstPaint = 0;
  if (!started) {
    std::FILE* out = std::fopen("/dev/null", "w");
    std::FILE* in = std::fopen("/dev/null", "r");
    if (out == nullptr || in == nullptr || !startTerminalOn(out, in, "xterm-256color")) return false;
    initState();
    initProgram();
    drawMenuBar(mainMenu);
    uint64_t before = terminalBytesWritten();
    presentConsole();
    firstPaint = terminalBytesWritten() - before;
    started = true;
  }
  *fullScreenBytes = firstPaint;
  return true;
}

void BM_PreferencesOpenClose(benchmark::State& state) {
  uint64_t fullScreen = 0;
  if (!startScreen(&fullScreen)) {
    state.SkipWithError("the terminal could not be started on /dev/null");
    return;
  }
  uint64_t bytes = 0;
  int64_t rounds = 0;
  for (auto _ : state) {
    uint64_t before = terminalBytesWritten();
    drawDialog(preferencesDef);
    presentConsole();
    closeWindow();
    presentConsole();
    bytes += terminalBytesWritten() - before;
    ++rounds;
  }
  state.counters["bytesPerOpenClose"] = rounds > 0 ? double(bytes) / double(rounds) : 0.0;
  state.counters["bytesFullScreen"] = double(fullScreen);
  const DialogDef& d = preferencesDef;
  state.counters["cellsPerOpenClose"] = 2.0 * (d.x2 - d.x1 + 1) * (d.y2 - d.y1 + 1);
}
BENCHMARK(BM_PreferencesOpenClose);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  stopTerminal();
  return 0;
}
