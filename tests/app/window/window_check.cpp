// Drives the graphics window for the test under a virtual X display, with
// the program's own Threshold item and its analysis on screen: the image
// given is opened as File opens it, the Threshold item highlights it on the
// graphics window, then the image is analysed with graphics and a pause.
// Keys come from the window only (the console is the headless one).
//
//   window_check IMAGE LOWER UPPER GO
//
// prints "thresholds L U" after the Threshold item, then waits (in text
// mode, the window hidden) until the file GO exists, and prints "done"
// after the analysis.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/analysisscreen.h"
#include "app/program.h"
#include "core/state.h"
#include "graphics/thresholddialog.h"
#include "image/tiffheader.h"
#include "platform/graphics.h"
#include "platform/headless.h"
#include "platform/sdl.h"
#include "platform/system.h"
#include "ui/menu.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: window_check IMAGE LOWER UPPER GO\n", stderr);
    return 2;
  }
  initState();
  startHeadlessConsole();
  setGraphicsBackend(sdlGraphicsBackend());
  initProgram();
  app.imageFileName = argv[1];
  readTiffHeader();
  int stopCode = 0;
  if (!app.imageOk || !allocateImageBuffers(&stopCode)) {
    std::fputs("window_check: the image cannot be used\n", stderr);
    return 1;
  }
  app.imageLoaded = true;
  app.settings.lowerThreshold = uint16_t(std::atoi(argv[2]));
  app.settings.upperThreshold = uint16_t(std::atoi(argv[3]));
  app.settings.graphicsDuringAnalysis = true;

  menuActions.thresholdDialog = thresholdDialog;
  runMenuItem(itemThreshold);
  std::printf("thresholds %u %u\n", unsigned(app.settings.lowerThreshold), unsigned(app.settings.upperThreshold));
  std::fflush(stdout);
  for (int i = 0; i < 200 && !std::filesystem::exists(argv[4]); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

  app.settings.pauseBetweenImages = true;
  app.fileCount = 1;
  AnalysisOutcome outcome = analyzeOnScreen();
  std::printf("%s\n", outcome == analysisDone ? "done" : "analysis failed");
  std::fflush(stdout);
  exitWithCode(outcome == analysisDone ? 0 : 1);
}
