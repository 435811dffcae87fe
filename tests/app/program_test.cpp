// The start-up screen, the menu loop's next-item rules (with stand-ins for
// the file dialog, the header reader and the analysis), batch mode, the
// memory stop and the ways out.
#include <cstdio>
#include <string>
#include <vector>

#include "core/state.h"
#include "image/imagepass.h"
#include "platform/os/system.h"
#include "app/statusline.h"
#include "tests/app/app_fixture.h"
#include "ui/windows.h"

namespace {

// ---- stand-ins for the other subsystems ----

struct FakeImage {
  uint32_t width = 100;
  uint32_t height = 50;
  uint8_t bitsPerSample = 8;
  uint8_t colorMode = colorBW;
  bool usable = true;
};

FakeImage fakeImage;
int fakeFiles = 1;       // files the stand-in file dialog "matches"
int fileDialogs = 0;     // times the file dialog was shown
int analyses = 0;
int analysisDialogs = 0;
bool acceptAnalysis = true;
std::vector<uint64_t> analysisTimes;
std::vector<uint16_t> analysedPhotometric;
std::vector<NoticeCode> notices;

// Like the file dialog: in the middle of a batch it only advances; otherwise
// it "shows" and builds the list (fakeFiles entries; 0 means cancelled).
void fakeChooseFiles() {
  if (app.fileCount > 0 && app.fileIndex < app.fileCount) {
    app.fileList[app.fileIndex - 1].name.clear();
    ++app.fileIndex;
    return;
  }
  ++fileDialogs;
  app.fileList.clear();
  for (int i = 0; i < fakeFiles; ++i) app.fileList.push_back(FileEntry{"IMG" + std::to_string(i) + ".TIF"});
  app.fileCount = uint32_t(fakeFiles);
  app.fileIndex = fakeFiles > 0 ? 1 : 0;
  app.fileListDir = "/scans/";
}

void fakeReadHeader(ImagePass& pass) {
  pass.imageOk = fakeImage.usable;
  pass.image.width = fakeImage.width;
  pass.image.height = fakeImage.height;
  pass.image.bitsPerSample = fakeImage.bitsPerSample;
  pass.image.colorMode = fakeImage.colorMode;
  pass.image.bytesPerRow = (fakeImage.width * fakeImage.bitsPerSample + 7) / 8;
  pass.image.questionableTag = 0;
  pass.image.xResolution = pass.image.yResolution = 100.0;
}

void fakeAnalysisDialog() {
  ++analysisDialogs;
  app.analysisAccepted = acceptAnalysis;
}

void fakeAnalyze() {
  ++analyses;
  analysisTimes.push_back(virtualTimeMs());
  analysedPhotometric.push_back(currentImage().image.photometric);
}

void recordNotice(NoticeCode code, uint32_t, uint32_t, void*) { notices.push_back(code); }

void startWithStandIns() {
  startProgramScreen();
  fakeImage = FakeImage();
  fakeFiles = 1;
  fileDialogs = analyses = analysisDialogs = 0;
  acceptAnalysis = true;
  analysisTimes.clear();
  analysedPhotometric.clear();
  notices.clear();
  app.fileList.clear();
  app.fileCount = app.fileIndex = 0;
  app.noticeHook = recordNotice;
  menuActions.chooseImageFiles = fakeChooseFiles;
  menuActions.readTiffHeader = fakeReadHeader;
  menuActions.analysisInformation = fakeAnalysisDialog;
  menuActions.analyzeImage = fakeAnalyze;
}

}  // namespace

TEST(Program, StartUpScreen) {
  startProgramScreen();
  expectScreen("app", "startup");
  // the banner box: 52 x 16 at column 15, rows 5 to 20, in 2Fh
  EXPECT_EQ(0xC9, cellAt(15, 5).ch);
  EXPECT_EQ(0xBC, cellAt(66, 20).ch);
  EXPECT_EQ(0x2F, cellAt(15, 5).attr);
  EXPECT_EQ(0x2F, cellAt(66, 20).attr);
  EXPECT_EQ(0x1E, cellAt(14, 5).attr);
  EXPECT_EQ(0x1E, cellAt(67, 20).attr);
  EXPECT_EQ(0x1E, cellAt(15, 21).attr);
  EXPECT_EQ(2, openWindowCount());
  EXPECT_EQ(1, app.startRow);
  // no settings file: the defaults
  EXPECT_EQ(500, app.settings.upperThreshold);
  EXPECT_EQ(3, app.settings.testCoefficient);
}

// The status line under the menu bar names the current image, its size,
// depth, resolution and thresholds, or says that none is chosen.
TEST(Program, StatusLineNamesTheImage) {
  startWithStandIns();
  EXPECT_EQ("No image chosen: File picks one", statusLineText());
  runMenuItem(itemFile);
  currentImage().image.width = 2480;
  currentImage().image.height = 3508;
  currentImage().image.bitsPerSample = 8;
  currentImage().image.resolutionUnit = "cm";
  currentImage().image.xResolution = 300 / 2.54;
  app.settings.lowerThreshold = 0;
  app.settings.upperThreshold = 143;
  EXPECT_EQ("IMG0.TIF  2480 x 3508, 8-bit, 300 dpi  thresholds 0 to 143", statusLineText());
  app.settings.lowerThreshold = app.settings.upperThreshold = 500;
  currentImage().image.resolutionUnit = "pixel";
  EXPECT_EQ("IMG0.TIF  2480 x 3508, 8-bit, no resolution  thresholds by Otsu", statusLineText());
  drawStatusLine();
  EXPECT_EQ(" IMG0.TIF  2480", screenBytes(1, 2, 15));
  EXPECT_EQ(0x30, cellAt(80, 2).attr);
}

namespace {

// One item of the main menu run in a given state, and what it leaves.
struct NextItemCase {
  const char* id;
  uint8_t item;
  int files;           // what the file dialog matches (for File)
  bool imageOpen;      // an image is open before the item runs (File first)
  bool autoBefore;     // autoAdvance before the item runs
  FakeImage image;
  int nextItem;
  bool autoAdvance;
  bool buffers;        // image buffers allocated afterwards
  std::vector<int> script = {};  // the keys the item reads
};

std::vector<NextItemCase> nextItemCases() {
  FakeImage grey, bilevel, rgb, atLimit, tooWide, unusable;
  bilevel.bitsPerSample = 1;
  rgb.colorMode = colorRGB;
  atLimit.width = 32759;
  tooWide.width = 32760;
  unusable.usable = false;
  return {
      {.id = "item-0", .item = itemNone, .files = 0, .imageOpen = false, .autoBefore = true, .image = grey,
       .nextItem = itemFile, .autoAdvance = false, .buffers = false},
      {.id = "file-none-chosen", .item = itemFile, .files = 0, .imageOpen = false, .autoBefore = true,
       .image = grey, .nextItem = itemFile, .autoAdvance = false, .buffers = false},
      {.id = "file-single-grey", .item = itemFile, .files = 1, .imageOpen = false, .autoBefore = true,
       .image = grey, .nextItem = itemThreshold, .autoAdvance = false, .buffers = true},
      {.id = "file-single-bilevel", .item = itemFile, .files = 1, .imageOpen = false, .autoBefore = true,
       .image = bilevel, .nextItem = itemBinary, .autoAdvance = false, .buffers = true},
      {.id = "file-batch", .item = itemFile, .files = 3, .imageOpen = false, .autoBefore = false, .image = grey,
       .nextItem = itemAnalyze, .autoAdvance = true, .buffers = true},
      {.id = "file-rgb", .item = itemFile, .files = 1, .imageOpen = false, .autoBefore = true, .image = rgb,
       .nextItem = itemFile, .autoAdvance = false, .buffers = false},
      {.id = "file-width-at-limit", .item = itemFile, .files = 1, .imageOpen = false, .autoBefore = true,
       .image = atLimit, .nextItem = itemThreshold, .autoAdvance = false, .buffers = true},
      {.id = "file-too-wide", .item = itemFile, .files = 1, .imageOpen = false, .autoBefore = true,
       .image = tooWide, .nextItem = itemFile, .autoAdvance = false, .buffers = false},
      {.id = "file-unusable-header", .item = itemFile, .files = 1, .imageOpen = false, .autoBefore = true,
       .image = unusable, .nextItem = itemFile, .autoAdvance = false, .buffers = false},
      {.id = "threshold-no-image", .item = itemThreshold, .files = 0, .imageOpen = false, .autoBefore = true,
       .image = grey, .nextItem = itemThreshold, .autoAdvance = false, .buffers = false},
      {.id = "threshold-image", .item = itemThreshold, .files = 1, .imageOpen = true, .autoBefore = true,
       .image = grey, .nextItem = itemBinary, .autoAdvance = false, .buffers = true},
      {.id = "binary-image", .item = itemBinary, .files = 1, .imageOpen = true, .autoBefore = true, .image = grey,
       .nextItem = itemAnalyze, .autoAdvance = false, .buffers = true},
      // Analyze with no image offers File: Esc back to the menu on File,
      // Enter runs File at once
      {.id = "analyze-no-image-esc", .item = itemAnalyze, .files = 0, .imageOpen = false, .autoBefore = false,
       .image = grey, .nextItem = itemFile, .autoAdvance = false, .buffers = false, .script = {kEsc}},
      {.id = "analyze-no-image-enter", .item = itemAnalyze, .files = 1, .imageOpen = false, .autoBefore = false,
       .image = grey, .nextItem = itemThreshold, .autoAdvance = false, .buffers = true, .script = {kEnter}},
      {.id = "analyze-image", .item = itemAnalyze, .files = 1, .imageOpen = true, .autoBefore = true, .image = grey,
       .nextItem = itemFile, .autoAdvance = false, .buffers = false},
  };
}

}  // namespace

TEST(Program, NextItemRules) {
  using Case = NextItemCase;
  const std::vector<Case> cases = nextItemCases();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    startWithStandIns();
    fakeImage = c.image;
    fakeFiles = c.files;
    if (c.imageOpen) runMenuItem(itemFile);
    if (c.item == itemBinary) keys({'n'});  // the pull-down: No Binary Operation
    for (int k : c.script) keys({k});
    app.autoAdvance = c.autoBefore;
    runMenuItem(c.item);
    EXPECT_EQ(c.nextItem, shell.nextItem);
    EXPECT_EQ(c.autoAdvance, app.autoAdvance);
    EXPECT_EQ(c.buffers, currentImage().lineWindow[1] != nullptr);
    EXPECT_EQ(c.buffers, currentImage().rowBytes != nullptr);
    EXPECT_EQ(0u, pendingKeys());
    EXPECT_EQ(2, openWindowCount());
    if (std::string(c.id).rfind("analyze-no-image", 0) == 0) {
      EXPECT_EQ(0, analysisDialogs) << "no dialog for no image";
    }
  }
}

// The refusals of File name their numbers.
TEST(Program, FileRefusalsNameTheirNumbers) {
  FakeImage rgb, tooWide;
  rgb.colorMode = colorRGB;
  tooWide.width = 32760;
  startWithStandIns();
  app.noticeHook = [](NoticeCode code, uint32_t a, uint32_t b, void*) {
    EXPECT_TRUE((code == noticeTiffTag && a == 262) || (code == noticeTooWide && a == 32760 && b == 32759));
    notices.push_back(code);
  };
  fakeImage = rgb;
  runMenuItem(itemFile);
  EXPECT_EQ(262, currentImage().image.questionableTag);
  fakeImage = tooWide;
  runMenuItem(itemFile);
  EXPECT_EQ((std::vector<NoticeCode>{noticeTiffTag, noticeTooWide}), notices);
  EXPECT_EQ("/scans/IMG0.TIF", app.imageFileName);
}

// However often the analysis dialog was cancelled, an inverted image is
// analysed with its polarity flipped exactly once.
TEST(Program, InvertFlipsOnceForTheAnalysis) {
  for (int cancels = 0; cancels <= 3; ++cancels) {
    startWithStandIns();
    analysedPhotometric.clear();
    app.settings.invertImage = true;
    runMenuItem(itemFile);
    currentImage().image.photometric = 0;
    acceptAnalysis = false;
    for (int i = 0; i < cancels; ++i) {
      runMenuItem(itemAnalyze);
      EXPECT_EQ(0, currentImage().image.photometric) << cancels;
      EXPECT_EQ(itemAnalyze, shell.nextItem);
    }
    acceptAnalysis = true;
    runMenuItem(itemAnalyze);
    EXPECT_EQ((std::vector<uint16_t>{1}), analysedPhotometric) << cancels;
  }
}

TEST(Program, BatchOfThreeWithPauses) {
  startWithStandIns();
  fakeFiles = 3;
  app.settings.pauseBetweenImages = true;
  keys({'f'});  // the only key: the rest of the batch runs by itself
  for (int round = 0; round < 6; ++round) runMenuRound();
  EXPECT_EQ(3, analyses);
  EXPECT_EQ((std::vector<uint64_t>{0, 5000, 10000}), analysisTimes);
  EXPECT_EQ(1, fileDialogs);
  EXPECT_EQ(1, analysisDialogs);  // the first image's options hold for the batch
  EXPECT_TRUE(app.autoAdvance);
  // the list used up, File shows its dialog again (here: nothing chosen)
  fakeFiles = 0;
  runMenuRound();
  EXPECT_EQ(2, fileDialogs);
  EXPECT_FALSE(app.autoAdvance);
  EXPECT_EQ(itemFile, mainMenu.selectedItem);
  EXPECT_EQ(0u, pendingKeys());
  EXPECT_EQ(2, openWindowCount());  // the background and one menu bar
}

// Esc in the first image's analysis dialog ends the batch: nothing is
// analysed, the list is freed and File is current.
TEST(Program, BatchCancelledInItsFirstDialog) {
  startWithStandIns();
  fakeFiles = 3;
  acceptAnalysis = false;
  keys({'f'});
  runMenuRound();  // File: the batch goes on to Analyze by itself
  EXPECT_TRUE(app.autoAdvance);
  runMenuRound();  // Analyze: its dialog, cancelled
  EXPECT_EQ(1, analysisDialogs);
  EXPECT_EQ(0, analyses);
  EXPECT_EQ(0u, app.fileCount);
  EXPECT_FALSE(app.autoAdvance);
  EXPECT_FALSE(app.imageLoaded);
  EXPECT_EQ(itemFile, mainMenu.selectedItem);
}

TEST(Program, RoundHighlightsTheNextItem) {
  startWithStandIns();
  keys({'p', kEsc});  // Preferences, cancelled
  runMenuRound();
  EXPECT_EQ(itemPreferences, mainMenu.selectedItem);
  EXPECT_FALSE(mainMenu.chosen);
  EXPECT_EQ(0x20, cellAt(53, 1).attr);  // drawn again without the highlight
  keys({'f'});
  runMenuRound();
  EXPECT_EQ(itemThreshold, mainMenu.selectedItem);
  // Threshold chosen with Enter on the suggestion
  keys({kEnter});
  runMenuRound();
  EXPECT_EQ(itemBinary, mainMenu.selectedItem);
}

TEST(ProgramDeathTest, QuitItemAndQuitKeysEndTheProgram) {
  EXPECT_EXIT(
      {
        startProgramScreen();
        std::FILE* summary = std::tmpfile();
        shellOutputs.summaryFile = summary;
        shellOutputs.objectFile = summary;  // a shared file is closed once (a second fclose is caught by ASan)
        keys({'q'});
        runMenuRound();
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        startProgramScreen();
        keys({kEnd, kAltX});
        runMenuRound();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Program, OutOfMemoryStopEscReturnsForCodeOne) {
  startProgramScreen();
  auto before = console.cells;
  app.imageLoaded = true;
  keys({kEsc});
  outOfMemoryStop(1);
  EXPECT_FALSE(app.imageLoaded);
  EXPECT_EQ(2, openWindowCount());
  for (int i = 0; i < screenColumns * screenRows; ++i) ASSERT_EQ(before[i].ch, console.cells[i].ch);
}

// With no key left, the headless console ends the process (status 86) and
// prints the screen: the box as it waits.
TEST(ProgramDeathTest, OutOfMemoryBoxes) {
  EXPECT_EXIT({ startProgramScreen(); outOfMemoryStop(1); }, ::testing::ExitedWithCode(headlessKeysExhaustedStatus),
              "Sorry!.*\n.*Image width exceeds available memory\\..*\n.*There is not enough memory to continue\\."
              ".*\n.*\n.*Hit any key to terminate program, or .*\n.*<ESC> to use a different image file\\.");
  // code 2 has no width line: the row above the memory line is the empty one
  // after the bell
  EXPECT_EXIT({ startProgramScreen(); outOfMemoryStop(2); }, ::testing::ExitedWithCode(headlessKeysExhaustedStatus),
              "Sorry!.*\n[^\n]*║ +║[^\n]*\n[^\n]*There is not enough memory to continue\\..*\n.*\n"
              ".*Hit any key to terminate program\\.  ");
  // any key ends the program, Esc too for codes 0 and 2
  for (int code : {0, 2}) {
    EXPECT_EXIT({ startProgramScreen(); keys({kEsc}); outOfMemoryStop(code); }, ::testing::ExitedWithCode(0), "");
  }
}

TEST(ProgramDeathTest, BuffersThatDoNotFitStopTheProgram) {
  // a line buffer: (1000 + 10) x 2 bytes over a 1000-byte limit gives code 2
  EXPECT_EXIT(
      {
        startWithStandIns();
        fakeImage.width = 1000;
        setHeapLimit(1000);
        runMenuItem(itemFile);
      },
      ::testing::ExitedWithCode(headlessKeysExhaustedStatus),
      "Sorry![^\n]*\n[^\n]*║ +║[^\n]*\n[^\n]*There is not enough memory");
  // the row buffer: code 0, with the width line
  EXPECT_EXIT(
      {
        startWithStandIns();
        fakeImage.width = 1000;
        fakeImage.bitsPerSample = 8;
        setHeapLimit(2100);
        currentImage().image.bytesPerRow = 0;
        menuActions.readTiffHeader = [](ImagePass& pass) {
          fakeReadHeader(pass);
          pass.image.bytesPerRow = 4000;
        };
        runMenuItem(itemFile);
      },
      ::testing::ExitedWithCode(headlessKeysExhaustedStatus), "Image width exceeds available memory");
}

TEST(Program, EndImagePass) {
  startProgramScreen();
  app.displayScale = 3;
  currentImage().image.stripTable = {StripEntry{8, 10, 0, 100}};
  app.imageLoaded = true;
  currentImage().reading.reader = &rowReaderOf(readerOwn);
  currentImage().reading.file = std::tmpfile();
  endImagePass();
  EXPECT_EQ(0, app.displayScale);
  EXPECT_TRUE(currentImage().image.stripTable.empty());
  EXPECT_FALSE(app.imageLoaded);
  EXPECT_EQ(nullptr, currentImage().reading.file);
}
