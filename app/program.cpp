#include "app/program.h"

#include <array>
#include <cstdio>
#include <string>

#include "image/imagepass.h"
#include "app/preferences.h"
#include "app/statusline.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/version.h"
#include "binary/binarydialog.h"
#include "image/imageinfodialog.h"
#include "image/linereader.h"
#include "platform/console/console.h"
#include "platform/os/system.h"
#include "ui/memorystop.h"
#include "ui/menu.h"
#include "ui/screen.h"
#include "ui/windows.h"

MenuActions menuActions;
ShellState shell;
OutputFiles shellOutputs;

namespace {

// The banner's inner lines, centred in a double box 52 columns wide and 16
// rows high (14 inner lines).
const std::array<const char*, 14> bannerText = {
    "",
    "f i l u m",
    "",
    "version " FILUM_VERSION,
    "",
    "measures thin elongated objects",
    "(roots, fibres) in TIFF, PNG and JPEG scans:",
    "objects, perimeter, area, length and width",
    "",
    "threshold, clean, follow every object",
    "line by line, report per image and per object",
    "",
    "Choose an item with the arrow keys and Enter,",
    "or press its first letter.",
};

std::string bannerLine(int index) {
  constexpr int width = 52;
  if (index == 0) return "\xC9" + std::string(width - 2, '\xCD') + "\xBB";
  if (index == 15) return "\xC8" + std::string(width - 2, '\xCD') + "\xBC";
  std::string text = bannerText[std::size_t(index - 1)];
  int left = (width - 2 - int(text.size())) / 2;
  int right = width - 2 - int(text.size()) - left;
  return "\xBA" + std::string(std::size_t(left), ' ') + text + std::string(std::size_t(right), ' ') + "\xBA";
}

void drawBanner() {
  for (int i = 0; i < 16; ++i) writeText(15, 5 + i, bannerLine(i), 0x2F);
}

}  // namespace

namespace {

void closeQuietly(std::FILE*& file) {
  if (file != nullptr) std::fclose(file);
  file = nullptr;
}

// The shell's clean-up at every exit (exitProgram's and a fatal error's): the
// image being read and the output files are closed, a shared summary and
// per-object stream once.
void closeProgramFiles() {
  closeQuietly(app.imageFile);
  // a shared summary and per-object file is one stream, closed once
  OutputFiles& files = shellOutputs;
  if (files.objectFile == files.summaryFile) files.objectFile = nullptr;
  closeQuietly(files.summaryFile);
  closeQuietly(files.objectFile);
  closeQuietly(files.tiffFile);
  files.summaryFileOpen = files.objectFileOpen = false;
  app.image.stripTable.clear();
}

}  // namespace

void initProgram() {
  if (console.textMode != 2 && console.textMode != 3 && console.textMode != 7) setTextMode(3);
  app.startRow = uint8_t(whereY());
  forgetWindows();
  shell = ShellState();
  static bool cleanupAdded = false;  // once a process, however often the tests start a screen
  if (!cleanupAdded) addExitCleanup(closeProgramFiles);
  cleanupAdded = true;
  openWindow(1, 1, 80, 25, "", false, 0x1E, 0x1E);
  drawBanner();
  // a settings file without thresholds leaves them unchosen, as filum-batch
  // takes it: each image then gets its own by Otsu's method
  if (!loadSettings()) app.settings.upperThreshold = app.settings.lowerThreshold = unchosenThreshold;
}

// ---- the items -----------------------------------------------------------------

namespace {

bool currentEntryNamed() {
  return app.fileCount > 0 && app.fileIndex >= 1 && app.fileIndex <= app.fileList.size() &&
         !app.fileList[app.fileIndex - 1].name.empty();
}

void fileItem() {
  app.imageLoaded = false;
  releaseImageBuffers();
  if (menuActions.chooseImageFiles != nullptr) menuActions.chooseImageFiles();
  if (!currentEntryNamed()) {
    app.autoAdvance = false;
    shell.nextItem = itemFile;
    return;
  }
  app.imageLoaded = true;
  // a path is never cut: a cut path names another file
  app.imageFileName = app.fileListDir + app.fileList[app.fileIndex - 1].name;
  // colour images and images too wide or too high are refused here
  ImageOpenRules rules;
  rules.readHeader = menuActions.readTiffHeader != nullptr ? menuActions.readTiffHeader : [] { app.imageOk = false; };
  ImageOpening opening = openImageForAnalysis(rules);
  if (opening.result == imageNoMemory) outOfMemoryStop(opening.stopCode);
  if (app.imageOk) {
    // asked for, a questionable tag, or no TIFF at all (a raw image to describe)
    if (imageInformationWanted() && menuActions.imageInformation != nullptr)
      menuActions.imageInformation(app.image.questionableTag);
    if (app.fileCount == 1) {
      shell.nextItem = app.image.bitsPerSample == 1 ? itemBinary : itemThreshold;
      app.autoAdvance = false;
    } else if (app.fileCount > 1) {
      app.autoAdvance = true;
      shell.nextItem = itemAnalyze;
    }
  }
  if (!app.imageOk) {
    app.autoAdvance = false;
    shell.nextItem = itemFile;
  }
}

void closeToBackground() {
  while (openWindowCount() > 1) closeWindow();
}

void thresholdItem() {
  if (menuActions.thresholdDialog != nullptr) menuActions.thresholdDialog();
  if (app.imageLoaded && app.imageOk && app.image.bitsPerSample > 1 && app.settings.graphicsDuringAnalysis &&
      menuActions.thresholdDialog != nullptr) {
    // the graphics display covered the text screen: repaint it
    closeWindow();
    console.textAttr = 0x1E;
    clearWindow();
    drawMenuBar(mainMenu);
  }
  shell.nextItem = app.imageLoaded && app.imageOk ? itemBinary : itemThreshold;
  app.autoAdvance = false;
}

void binaryItem() {
  chooseBinaryOperation();
  shell.nextItem = app.imageLoaded && app.imageOk ? itemAnalyze : itemBinary;
  app.autoAdvance = false;
}

// The first image of a batch asks for the analysis options, which then hold
// for the whole batch; cancelling them ends the batch before it starts.
bool firstOfBatch() { return app.fileCount > 1 && app.fileIndex == 1; }

// Analyze with no image chosen: a box says so; Enter there runs File at
// once, Esc goes back to the menu with File highlighted.
void offerFile() {
  openWindow(16, 9, 65, 15, " No Image ", true, 0x04, 0x04);
  beep();
  consoleWriteLine(" No image is chosen, so there is nothing to");
  consoleWriteLine(" analyse. Enter: choose one with File;");
  consoleWriteLine(" Esc: back to the menu.");
  bool done = false;
  uint8_t exitKey = dialogMoves;
  while (!done) okBox(done, 22, 5, 0x70, exitKey);
  closeWindow();
  app.autoAdvance = false;
  shell.nextItem = itemFile;
  if (exitKey != keyEscape) fileItem();
}

void analyzeItem() {
  if (!app.autoAdvance && !(app.imageLoaded && app.imageOk)) {
    offerFile();
    return;
  }
  if (app.settings.pauseBetweenImages && app.fileCount > 1 && app.fileIndex > 1) delayMs(5000);
  if (!app.autoAdvance || firstOfBatch()) {
    if (menuActions.analysisInformation != nullptr) {
      menuActions.analysisInformation();
    } else {
      app.analysisAccepted = false;
    }
    if (firstOfBatch() && !app.analysisAccepted) {
      endBatch();
      releaseImageBuffers();
      endImagePass();
      app.imageOk = false;
      shell.nextItem = itemFile;
      return;
    }
  }
  if ((app.analysisAccepted || app.autoAdvance) && app.imageLoaded && app.imageOk) {
    // flipped once, for the analysis that starts now: a dialog cancelled
    // before must not decide the polarity
    applyInvertSetting();
    if (menuActions.analyzeImage != nullptr) menuActions.analyzeImage();
    endImagePass();
    // the analysis leaves only the background open; make sure of it, so the
    // menu bar is never pushed twice
    closeToBackground();
    drawMenuBar(mainMenu);
    shell.nextItem = itemFile;
    app.imageLoaded = false;
    app.imageOk = false;
    releaseImageBuffers();
  } else {
    shell.nextItem = itemAnalyze;
  }
  if (app.fileCount == 1) {
    app.autoAdvance = false;
  } else if (app.fileCount > 1) {
    app.autoAdvance = true;
    shell.nextItem = itemFile;
  }
}

}  // namespace

void endBatch() {
  app.fileList.clear();
  app.fileCount = 0;
  app.fileIndex = 0;
  app.autoAdvance = false;
}

void runMenuItem(uint8_t item) {
  switch (item) {
    case itemFile: fileItem(); break;
    case itemThreshold: thresholdItem(); break;
    case itemBinary: binaryItem(); break;
    case itemAnalyze: analyzeItem(); break;
    case itemPreferences:
      preferencesDialog();
      shell.nextItem = itemPreferences;
      app.autoAdvance = false;
      break;
    case itemQuit: exitProgram();
    default:
      app.autoAdvance = false;
      shell.nextItem = itemFile;
      break;
  }
}

void runMenuRound() {
  uint8_t item;
  drawStatusLine();
  if (app.autoAdvance) {
    item = mainMenu.selectedItem;
    if (item >= 1 && item <= mainMenu.itemCount) {
      const MenuEntry& entry = mainMenu.entries[item];
      drawMenuEntry(mainMenu, item, 0x70);
      gotoXY(entry.column + 1, entry.row);
    }
  } else {
    runMenu(mainMenu);
    item = mainMenu.selectedItem;
  }
  runMenuItem(item);
  if (item <= mainMenu.itemCount) drawMenuEntry(mainMenu, item, 0x20);
  mainMenu.selectedItem = shell.nextItem;
  mainMenu.chosen = false;
}

void runMainLoop() {
  app.autoAdvance = false;
  mainMenu.selectedItem = itemFile;
  drawMenuBar(mainMenu);
  drawStatusLine();
  for (;;) runMenuRound();
}

// ---- memory and clean-up -----------------------------------------------------------

void endImagePass() {
  app.displayScale = 0;
  app.image.stripTable.clear();
  app.imageLoaded = false;
  closeImageFile();  // the image file, or libtiff's handle of it
}
