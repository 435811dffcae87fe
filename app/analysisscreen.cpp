#include "app/analysisscreen.h"

#include <string>
#include <vector>

#include "image/imagepass.h"
#include "report/reports.h"
#include "report/binarytiff.h"
#include "report/textreports.h"
#include "app/program.h"
#include "core/state.h"
#include "graphics/display.h"
#include "graphics/graphicsdialog.h"
#include "platform/console/console.h"
#include "platform/os/system.h"
#include "ui/keyreader.h"
#include "ui/windows.h"

namespace {

constexpr uint8_t progressAttr = 0x1E;    // yellow on blue, as the background
constexpr uint8_t lightShade = 0xB0;      // the empty progress row
constexpr uint8_t solidBlock = 0xDB;      // one progress mark
constexpr int progressMarks = 40;

// Back to the background window alone, cleared: what every way out of an
// analysis leaves behind.
void clearToBackground() {
  while (openWindowCount() > 1) closeWindow();
  console.textAttr = progressAttr;
  clearWindow();
}

void openProgressWindow() {
  openWindow(19, 22, 62, 24, " " + currentImageName() + " ", true, progressAttr, progressAttr);
  gotoXY(2, 1);
  consoleWrite(std::string(progressMarks, char(lightShade)));
  setCursorShape(11, 0);
  gotoXY(2, 1);
}

// With graphics during analysis, the image area of the whole screen turns
// white and the objects are drawn into it line by line; the user may give
// graphics up at the start, and then the progress window takes over.
void startDisplay(void*) {
  if (app.settings.graphicsDuringAnalysis && enterGraphics(app.settings.graphicsDuringAnalysis)) {
    app.displayScale = computeDisplayScale(currentImage().image.width, currentImage().image.height, app.screenMaxX, app.screenMaxY);
    drawAnalysisArea(currentImage().image.width, currentImage().image.height, app.displayScale);
    return;
  }
  openProgressWindow();
}

void drawLine(void*, const AnalysisRun& run, const uint16_t* labels) {
  if (app.graphicsActive) drawTrackedLine(labels, currentImage().image.width, run.currentLine, app.displayScale);
}

// Leaves the graphics screen, when it is shown, for the text screen.
void backToText() {
  if (app.graphicsActive) leaveGraphics();
  app.graphicsActive = false;
}

LineVerdict pollBetweenRows(void*, uint32_t nextLine) {
  if (keyPressed()) {
    uint8_t key = getKey();
    switch (key) {
      case keyQuit: exitProgram();
      case keyEscape: backToText(); clearToBackground(); return lineAbandonBatch;
      case keyRight: backToText(); clearToBackground(); return lineAbandonImage;
      case keyNone: break;  // refused by the key reader, which has beeped
      default: beep(); break;
    }
  }
  if (!app.graphicsActive && progressMarkDue(currentImage().image.height, nextLine))
    consoleWrite(std::string(1, char(solidBlock)));
  return lineContinue;
}

// The drawn image stays until a key (one image) or for 5000 ms (a batch)
// when the user asked for a pause; then the text screen comes back.
void finishDisplay(void*) {
  if (app.graphicsActive && app.settings.pauseBetweenImages) {
    if (app.fileCount > 1) {
      delayMs(5000);
    } else if (readKey() == 0) {
      readKey();  // the scan code of an extended key
    }
  }
  backToText();
  clearToBackground();
}

// The summary's "²" is UTF-8 in the files and code page 437's 0xFD on screen.
std::string forScreen(std::string line) {
  const std::string utf8Two = "\xC2\xB2";
  for (std::size_t at = line.find(utf8Two); at != std::string::npos; at = line.find(utf8Two, at))
    line.replace(at, utf8Two.size(), "\xFD");
  return line;
}

// From column 3, row 4 of the cleared screen, one item a line; the later
// lines bring their own indent.
void showSummary(const std::vector<std::string>& lines, void*) {
  setCursorShape(10, 11);
  gotoXY(3, 4);
  for (const std::string& line : lines) consoleWriteLine(forScreen(line));
}

}  // namespace

bool progressMarkDue(uint32_t height, uint32_t line) {
  return height > uint32_t(progressMarks) && line % (height / progressMarks + 1) == 0;
}

AnalysisOutcome analyzeOnScreen() {
  AnalysisHooks hooks;
  hooks.start = startDisplay;
  hooks.beforeRow = pollBetweenRows;
  hooks.lineTracked = drawLine;
  hooks.finish = finishDisplay;
  // the reports: the shell's files and the summary on the screen
  TextReports reports;
  reports.files = &shellOutputs;
  reports.show = showSummary;
  BinaryTiff tiff;
  tiff.files = &shellOutputs;
  ReportSink sink;
  addReportWriter(sink, binaryTiffWriter(tiff));
  addReportWriter(sink, textReportWriter(reports));
  hooks.sink = &sink;
  // the settings as they stand now are those in force for this image
  currentImage().settings = app.settings;
  AnalysisOutcome outcome = analyzeImage(currentImage(), &hooks);
  switch (outcome) {
    case analysisBatchAbandoned: endBatch(); break;
    case analysisQuit: exitProgram();
    // an I/O error on an output file is fatal here; the driver has removed
    // the binary TIFF it could not finish
    case analysisTiffFailed: runtimeError(lastTiffError(currentImage()), "binary TIFF " + shellOutputs.tiffFileName);
    default: break;
  }
  return outcome;
}
