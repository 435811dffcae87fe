#include "app/analysisscreen.h"

#include <string>
#include <vector>

#include "analysis/reports.h"
#include "core/state.h"
#include "platform/console.h"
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

void startDisplay(void*) { openProgressWindow(); }

LineVerdict pollBetweenRows(void*, uint32_t nextLine) {
  if (keyPressed()) {
    uint8_t key = getKey();
    switch (key) {
      case keyQuit: exitProgram();
      case keyEscape: clearToBackground(); return lineAbandonBatch;
      case keyRight: clearToBackground(); return lineAbandonImage;
      case keyNone: break;  // refused by the key reader, which has beeped
      default: beep(); break;
    }
  }
  if (progressMarkDue(app.image.height, nextLine)) consoleWrite(std::string(1, char(solidBlock)));
  return lineContinue;
}

void finishDisplay(void*) {
  app.graphicsActive = false;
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

// Esc: every entry from the current one to the end of the list is dropped.
void dropRestOfBatch() {
  for (uint32_t i = app.fileIndex; i >= 1 && i <= app.fileCount && i <= app.fileList.size(); ++i)
    app.fileList[i - 1].name.clear();
  app.fileIndex = 0;
  app.fileCount = 0;
  app.autoAdvance = false;
}

}  // namespace

bool progressMarkDue(uint32_t height, uint32_t line) {
  return height > uint32_t(progressMarks) && line % (height / progressMarks + 1) == 0;
}

AnalysisOutcome analyzeOnScreen() {
  AnalysisHooks hooks;
  hooks.start = startDisplay;
  hooks.beforeRow = pollBetweenRows;
  hooks.finish = finishDisplay;
  hooks.showSummary = showSummary;
  AnalysisOutcome outcome = analyzeImage(&hooks);
  switch (outcome) {
    case analysisBatchAbandoned: dropRestOfBatch(); break;
    case analysisQuit: exitProgram();
    default: break;
  }
  return outcome;
}
