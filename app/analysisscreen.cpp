#include "app/analysisscreen.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "report/reports.h"
#include "report/binarytiff.h"
#include "report/textreports.h"
#include "analysis/autothreshold.h"
#include "analysis/laboutputs.h"
#include "files/filenames.h"
#include "app/program.h"
#include "binary/thresholds.h"
#include "core/settings.h"
#include "image/imagepass.h"
#include "core/state.h"
#include "graphics/display.h"
#include "graphics/graphicsdialog.h"
#include "measure/runs.h"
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

// The display as a writer of the sink: each tracked line drawn, as the
// labels of its runs (0 background, each run its object's label at its
// columns 1 to width).
struct DisplayLines {
  std::vector<uint16_t> labels;
};

void sizeDisplayLines(void* user) {
  static_cast<DisplayLines*>(user)->labels.assign(std::size_t(currentImage().image.width) + 2, 0);
}

void drawLine(void* user, const AnalysisRun& run, const RunLine& runs) {
  if (!app.graphicsActive) return;
  std::vector<uint16_t>& labels = static_cast<DisplayLines*>(user)->labels;
  std::fill(labels.begin(), labels.end(), uint16_t(0));
  labelColumns(runs, labels.data());
  drawTrackedLine(labels.data(), currentImage().image.width, run.currentLine, app.displayScale);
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

// The analysis's lab outputs, whose skeleton the graphics screen shows.
const LabImage* shownLab = nullptr;

// The skeleton, its tips and branch points over the drawn objects, in the
// overlay picture's colours (the objects in its blue, the skeleton black).
void drawSkeleton() {
  if (shownLab == nullptr || !shownLab->marking) return;
  setSkeletonColours(overlayAcceptedColour, overlaySkeletonColour, overlayTipColour, overlayBranchColour);
  recolourObjects(currentImage().image.width, currentImage().image.height, app.displayScale);
  for (const SkeletonMark& m : skeletonMarks(*shownLab)) {
    const uint8_t colour = m.mark == markTip ? tipColorIndex
                           : m.mark == markBranchPoint ? branchColorIndex
                                                       : skeletonColorIndex;
    drawImagePixel(m.x, m.y, colour, app.displayScale);
  }
}

// The drawn image (with the skeleton of the root traits) stays until a key
// (one image) or for 5000 ms (a batch) when the user asked for a pause;
// then the text screen comes back.
void finishDisplay(void*) {
  if (app.graphicsActive) drawSkeleton();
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
// lines bring their own indent. Thresholds chosen by Otsu's method follow
// the last measure, before the closing empty line, as filum-batch shows
// them; user points at whether they were.
void showSummary(const std::vector<std::string>& lines, void* user) {
  const bool otsuChosen = user != nullptr && *static_cast<const bool*>(user);
  setCursorShape(10, 11);
  gotoXY(3, 4);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (otsuChosen && k + 1 == lines.size())
      consoleWriteLine("  Thresholds (Otsu) = " + std::to_string(app.settings.lowerThreshold) + " to " +
                       std::to_string(app.settings.upperThreshold));
    consoleWriteLine(forScreen(lines[k]));
  }
}

// No thresholds chosen: the image gets its own by Otsu's method, after the
// depth's defaults (which stay when it cannot be read), as filum-batch
// chooses them. true when Otsu's were taken.
bool settleUnchosenThresholds() {
  Settings& s = app.settings;
  if (!thresholdsUnchosen(s.upperThreshold, s.lowerThreshold)) return false;
  thresholdsForDepth(currentImage().image.bitsPerSample, &s.upperThreshold, &s.lowerThreshold);
  return otsuThresholdsOfImage(currentImage(), &s.lowerThreshold, &s.upperThreshold);
}

}  // namespace

namespace {

// The lab outputs of the analyses: the shell's CSV names and overlay folder,
// the traits of the second settings file.
LabSettings labSettingsInForce(bool otsuPerImage, std::vector<std::string>* warnings) {
  LabSettings s;
  std::string error;
  if (!labTraitSettings(&s, &error)) warnings->push_back("Preferences: " + error);
  const OutputFiles& f = shellOutputs;
  if (!f.csvFileName.empty()) s.csvPath = outputPath(f.csvFileName);
  if (!f.imagesCsvFileName.empty()) s.imagesCsvPath = outputPath(f.imagesCsvFileName);
  if (!f.overlayDir.empty()) s.overlayDir = outputPath(f.overlayDir);
  s.otsuPerImage = s.otsuByDefault = otsuPerImage;
  s.keepSkeleton = app.settings.graphicsDuringAnalysis;
  return s;
}

// A bar of length cells of 40 for value against the largest: full blocks
// and a half block for a remainder of at least a half.
std::string barOf(double value, double largest) {
  constexpr int barCells = 40;
  const double cells = largest > 0 ? value / largest * barCells : 0;
  const int whole = int(cells);
  std::string bar(static_cast<std::size_t>(whole), static_cast<char>(solidBlock));
  if (cells - whole >= 0.5) bar += char(0xDD);  // code page 437's left half block
  return bar;
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Under the summary: the image's root traits and a bar chart of the root
// length by diameter class, as far as the screen reaches.
void showTraits(const LabImage& lab, const ImageResults& results) {
  const Traits& t = imageTraits(*lab.traits.traits);
  if (t.refused) {
    consoleWriteLine("  Root traits: none (an object is thicker than the largest diameter)");
    return;
  }
  const std::string unit = results.unit == "cm" ? " cm" : " px";
  consoleWriteLine("  Skeleton length " + fixed(t.skeletonLength, 4) + unit + ", " + std::to_string(t.tips) + " tips, " +
                   std::to_string(t.branchPoints) + " branch points, mean diameter " + fixed(t.meanDiameter, 4) +
                   unit);
  const std::vector<std::string> names = classNames(lab.settings->classEdgeTexts);
  double largest = 0;
  for (int k = 0; k < t.classes; ++k) largest = std::max(largest, t.length[std::size_t(k)]);
  for (int k = 0; k < t.classes && k < int(names.size()) && whereY() < 25; ++k) {
    std::string name = names[std::size_t(k)];
    name.resize(17, ' ');
    consoleWriteLine("  " + name + fixed(t.length[std::size_t(k)], 4).substr(0, 9) + " " +
                     barOf(t.length[std::size_t(k)], largest));
  }
}

}  // namespace

bool otsuWithPolarity(uint16_t* lower, uint16_t* upper) {
  // the inversion flips the photometric tag; flipping it twice puts it back
  applyInvertSetting(currentImage(), app.settings);
  const bool found = otsuThresholdsOfImage(currentImage(), lower, upper);
  applyInvertSetting(currentImage(), app.settings);
  return found;
}

bool progressMarkDue(uint32_t height, uint32_t line) {
  return height > uint32_t(progressMarks) && line % (height / progressMarks + 1) == 0;
}

AnalysisOutcome analyzeOnScreen() {
  const bool unchosen = thresholdsUnchosen(app.settings.upperThreshold, app.settings.lowerThreshold);
  bool otsuChosen = settleUnchosenThresholds();
  AnalysisHooks hooks;
  hooks.start = startDisplay;
  hooks.beforeRow = pollBetweenRows;
  hooks.finish = finishDisplay;
  // the reports: the shell's files and the summary on the screen
  TextReports reports;
  reports.files = &shellOutputs;
  reports.show = showSummary;
  reports.showUser = &otsuChosen;
  BinaryTiff tiff;
  tiff.files = &shellOutputs;
  DisplayLines display;
  ReportWriter drawing;
  drawing.user = &display;
  drawing.imageStarted = sizeDisplayLines;
  drawing.lineTracked = drawLine;
  ReportSink sink;
  addReportWriter(sink, drawing);
  addReportWriter(sink, binaryTiffWriter(tiff));
  addReportWriter(sink, textReportWriter(reports));
  // the CSV files, the traits and the overlay, as filum-batch writes them
  static LabImage lab;  // the traits' rows and the pictures: not on the stack
  lab = LabImage();
  const LabSettings labSettings = labSettingsInForce(unchosen, &lab.warnings);
  // the settings as they stand now are those in force for this image
  currentImage().settings = app.settings;
  beginLabImage(lab, labSettings, currentImage(), sink, otsuChosen);
  shownLab = &lab;
  hooks.sink = &sink;
  ImageResults results;
  AnalysisOutcome outcome = analyzeImage(currentImage(), &hooks, &results);
  shownLab = nullptr;
  std::string pictureError;
  if (!endLabImage(lab, outcome, results, &pictureError)) lab.warnings.push_back(pictureError);
  const bool reported = outcome == analysisDone || outcome == analysisShortFile;
  if (reported && lab.traitsOn) showTraits(lab, results);
  for (const std::string& warning : lab.warnings) consoleWriteLine(("  " + warning).substr(0, 78));
  // the next image gets its own again
  if (unchosen) app.settings.upperThreshold = app.settings.lowerThreshold = unchosenThreshold;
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
