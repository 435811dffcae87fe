// The dialogs before an analysis: their screens, the settings they take or
// keep (Esc), the header lines of the files named in them, the shared file,
// the files closed when their names are cleared, and notice 3 for a binary
// TIFF in a batch. The output fields run the real file-name checks in a
// temporary current directory. Then the files of analyses run after the
// dialog, against filum-batch's, and a raw image described and measured.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/analysisdialog.h"
#include "analysis/driver.h"
#include "image/imagepass.h"
#include "report/reports.h"
#include "report/binarytiff.h"
#include "report/textreports.h"
#include "core/settings.h"
#include "core/state.h"
#include "files/filenamedialog.h"
#include "files/filenames.h"
#include "image/imageinfodialog.h"
#include "tests/files/files_fixture.h"
#include "ui/windows.h"

using fixtures::readFile;

namespace {

// the shell's output files, as the dialogs fill them
OutputFiles outputs;

void quietSummary(const std::vector<std::string>&, void*) {}

// The hooks of an analysis that reports into outputs, the screen summary
// dropped.
struct Reporting {
  BinaryTiff tiff;
  TextReports text;
  ReportSink sink;
  AnalysisHooks hooks;
  Reporting() {
    tiff.files = &outputs;
    text.files = &outputs;
    text.show = quietSummary;
    addReportWriter(sink, binaryTiffWriter(tiff));
    addReportWriter(sink, textReportWriter(text));
    hooks.sink = &sink;
  }
};

void closeOutputs() {
  if (outputs.summaryFile != nullptr && outputs.summaryFile != outputs.objectFile) std::fclose(outputs.summaryFile);
  if (outputs.objectFile != nullptr) std::fclose(outputs.objectFile);
  outputs.summaryFile = outputs.objectFile = nullptr;
}

// A fresh program state in a temporary current directory: the background
// window, the file-name checks, the defaults of the settings.
struct DialogRun : filesfix::InTempDir {
  DialogRun() {
    closeOutputs();
    outputs = OutputFiles();
    app = AppState();
    initState();
    app.noticeHook = filesfix::recordNotice;
    openWindow(1, 1, 80, 25, "", false, 0x1E, 0x1E);
    installFileNameChecks(outputs);
  }
  ~DialogRun() { closeOutputs(); }
  std::string text(const std::string& name) const { return readFile(root + name); }
};

using Keys = std::vector<int>;

void push(const Keys& script) {
  for (int k : script) {
    if (k == kShot) pushScreenCapture();
    else if (k >= ext) pushExtendedKey(uint8_t(k - ext));
    else pushKey(k);
  }
}

Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A field's text replaced: the old text deleted from the start, the new one
// typed, Enter.
Keys typed(const std::string& text, std::size_t oldLength = 0) {
  Keys k = {kHome};
  for (std::size_t i = 0; i < oldLength; ++i) k.push_back(kDel);
  for (char c : text) k.push_back(c);
  k.push_back(kEnter);
  return k;
}

const Keys toButton = {kEnter, kEnter, kEnter, kEnter};  // pause, area, ratio, then the button
const Keys flip = {' ', kEnter};
const Keys next = {kEnter};
// the " WARNING! " box of an existing file answered with Enter (append);
// the focus stays on the field, and Enter moves on
const Keys appended = {kEnter, kEnter};

// the per-object CSV, per-image CSV and overlay fields passed as they are
const Keys pastTheLabFields = {kEnter, kEnter, kEnter};

// Analysis Information to the button, Output Options with the keys of its
// first five fields, past the last three, then its OK and the OK of
// Analysis Information.
void runWithOutputs(const Keys& outputItems) {
  push(toButton + outputItems + pastTheLabFields + Keys{kEnter, kEnter});
  analysisInformationDialog(outputs);
  EXPECT_EQ(0u, pendingKeys());
  EXPECT_EQ(1, openWindowCount());
}

}  // namespace

TEST(AnalysisDialog, Screens) {
  DialogRun run;
  // as each dialog waits for its first key
  push({kShot, kEnter, kEnter, kEnter, kEnter, kShot, kEsc, kEsc});
  analysisInformationDialog(outputs);
  ASSERT_EQ(2u, capturedScreens().size());
  expectScreen("analysis", "analysis_information", capturedScreens()[0]);
  expectScreen("analysis", "output_options", capturedScreens()[1]);
  EXPECT_FALSE(app.analysisAccepted);
}

TEST(AnalysisDialog, SettingsTakenOrKept) {
  struct Case {
    const char* id;
    Keys keys;
    bool accepted, pause, position, slope;
    double area, ratio;
  };
  const Keys allChanged = flip + typed("0.5", 8) + typed("2", 6) + Keys{kEnter} + next + next + flip + flip +
                          next + pastTheLabFields + Keys{kEnter};
  const std::vector<Case> cases = {
      // 0.010000 and 3.0000 as shown give 0.01 and 3 again
      {"ok-unchanged", {kEnter, kEnter, kEnter, kEnter, kEsc, kEnter}, true, false, true, true, 0.01, 3.0},
      {"ok-all-changed", allChanged + Keys{kEnter}, true, true, false, false, 0.5, 2.0},
      {"esc-after-changes", allChanged + Keys{kEsc}, false, false, true, true, 0.01, 3.0},
      // Esc in Output Options keeps its toggles as they were; the rest is taken
      {"esc-in-output-options", flip + Keys{kEnter, kEnter, kEnter} + next + next + flip + Keys{kEsc, kEnter}, true,
       true, true, true, 0.01, 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    DialogRun run;
    push(c.keys);
    analysisInformationDialog(outputs);
    EXPECT_EQ(0u, pendingKeys());
    EXPECT_EQ(c.accepted, app.analysisAccepted);
    EXPECT_EQ(c.pause, app.settings.pauseBetweenImages);
    EXPECT_EQ(c.position, app.settings.positionColumns);
    EXPECT_EQ(c.slope, app.settings.slopeColumns);
    EXPECT_EQ(c.area, app.settings.minObjectArea);
    EXPECT_EQ(c.ratio, app.settings.minLengthWidthRatio);
    EXPECT_FALSE(outputs.tiffOutput);
    EXPECT_EQ(1, openWindowCount());
  }
}

TEST(AnalysisDialog, HeaderLinesForFilesJustNamed) {
  const std::string summaryHeader = summaryHeaderLine() + "\r\n";
  struct Case {
    const char* id;
    Keys outputItems;  // summary, objects, position, slope, TIFF
    bool position, slope;
    std::string summaryText, objectText;  // "-": no such file
    bool shared;
  };
  const std::vector<Case> cases = {
      {"summary", typed("sum.txt") + next + next + next + next, true, true, summaryHeader, "-", false},
      {"objects-all-columns", next + typed("obj.txt") + next + next + next, true, true, "-",
       objectHeaderLine(true, true) + "\r\n", false},
      {"objects-no-columns", next + typed("obj.txt") + flip + flip + next, false, false, "-",
       "Object #, Perimeter,  Area,     Length,   Width:\r\n", false},
      // the second name is the first one's, whose file is not made yet: no warning
      {"shared", typed("out.txt") + typed("out.txt") + next + next + next, true, true,
       objectHeaderLine(true, true) + "\r\n", "-", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    DialogRun run;
    runWithOutputs(c.outputItems);
    ASSERT_TRUE(app.analysisAccepted);
    EXPECT_EQ(c.shared, outputs.sharedOutputFile);
    closeOutputs();
    const std::string summaryName = c.shared ? "out.txt" : "sum.txt";
    EXPECT_EQ(c.summaryText, c.summaryText == "-" ? "-" : run.text(summaryName));
    if (c.objectText != "-") {
      EXPECT_EQ(c.objectText, run.text("obj.txt"));
    }
    if (c.summaryText == "-") {
      EXPECT_FALSE(std::filesystem::exists(run.root + "sum.txt"));
    }
  }
}

TEST(AnalysisDialog, KeptFilesGetNoSecondHeader) {
  DialogRun run;
  run.file("old.txt");
  fixtures::writeFile(run.root + "old.txt", "earlier\r\n");
  // a new summary file and an existing per-object file appended to
  runWithOutputs(typed("sum.txt") + typed("old.txt") + appended + next + next + next);
  // the dialog again: Output Options opened, nothing changed, OK twice
  runWithOutputs({kEnter, kEnter, kEnter, kEnter, kEnter});
  // and once more without opening it
  push({kEnter, kEnter, kEnter, kDown, kEnter});
  analysisInformationDialog(outputs);
  std::fflush(outputs.summaryFile);
  std::fflush(outputs.objectFile);
  EXPECT_EQ(summaryHeaderLine() + "\r\n", run.text("sum.txt"));
  EXPECT_EQ("earlier\r\n" + objectHeaderLine(true, true) + "\r\n", run.text("old.txt"));
  // the columns changed later do not rewrite the header
  runWithOutputs(next + next + flip + flip + next);
  std::fflush(outputs.objectFile);
  EXPECT_EQ("earlier\r\n" + objectHeaderLine(true, true) + "\r\n", run.text("old.txt"));
  EXPECT_FALSE(app.settings.positionColumns);
}

TEST(AnalysisDialog, ClearedNamesCloseTheirFiles) {
  DialogRun run;
  runWithOutputs(typed("sum.txt") + typed("obj.txt") + next + next + next);
  ASSERT_NE(nullptr, outputs.summaryFile);
  ASSERT_NE(nullptr, outputs.objectFile);
  std::string summaryPath = outputs.summaryFileName;
  runWithOutputs(typed("", summaryPath.size()) + typed("", outputs.objectFileName.size()) + next + next + next);
  EXPECT_EQ(nullptr, outputs.summaryFile);
  EXPECT_EQ(nullptr, outputs.objectFile);
  EXPECT_FALSE(outputs.summaryFileOpen);
  EXPECT_FALSE(outputs.objectFileOpen);
  EXPECT_FALSE(outputs.sharedOutputFile);
  EXPECT_EQ("", outputs.summaryFileName);
}

TEST(AnalysisDialog, SharedFileStaysSharedUntilTheNamesPart) {
  DialogRun run;
  runWithOutputs(typed("out.txt") + typed("out.txt") + next + next + next);
  ASSERT_TRUE(outputs.sharedOutputFile);
  // accepted again with the names unchanged: still shared, the summary file
  // still closed (its lines go into the per-object file)
  push({kEnter, kEnter, kEnter, kDown, kEnter});
  analysisInformationDialog(outputs);
  EXPECT_TRUE(outputs.sharedOutputFile);
  EXPECT_TRUE(outputs.summaryFileOpen);
  EXPECT_EQ(nullptr, outputs.summaryFile);
  // the per-object name moves off: the summary goes on into the old file
  const std::size_t length = outputs.objectFileName.size();
  runWithOutputs(next + typed("obj.txt", length) + next + next + next);
  EXPECT_FALSE(outputs.sharedOutputFile);
  ASSERT_NE(nullptr, outputs.summaryFile);
  writeOrDie(outputs.summaryFile, "line\r\n", "test");
  std::fflush(outputs.summaryFile);
  std::fflush(outputs.objectFile);
  EXPECT_EQ(objectHeaderLine(true, true) + "\r\nline\r\n", run.text("out.txt"));
  EXPECT_EQ(objectHeaderLine(true, true) + "\r\n", run.text("obj.txt"));
}

TEST(AnalysisDialog, NamedThenCancelledGetsItsHeaderWhenAccepted) {
  // a name typed and the dialog cancelled: the name is kept, no file made;
  // the next accepted dialog creates it with its header
  DialogRun run;
  push(toButton + typed("sum.txt") + Keys{kEsc, kEsc});
  analysisInformationDialog(outputs);
  EXPECT_FALSE(app.analysisAccepted);
  EXPECT_EQ(nullptr, outputs.summaryFile);
  EXPECT_FALSE(std::filesystem::exists(run.root + "sum.txt"));
  push({kEnter, kEnter, kEnter, kDown, kEnter});
  analysisInformationDialog(outputs);
  ASSERT_NE(nullptr, outputs.summaryFile);
  std::fflush(outputs.summaryFile);
  EXPECT_EQ(summaryHeaderLine() + "\r\n", run.text("sum.txt"));
}

// Names typed on the way to others leave no files behind: only the names
// the accepted dialog holds become files, each with its header line.
TEST(AnalysisDialog, NamesOnTheWayMakeNoFiles) {
  DialogRun run;
  const std::size_t sumA = (run.root + "sumA.txt").size(), objA = (run.root + "objA.txt").size();
  runWithOutputs(typed("sumA.txt") + typed("objA.txt") + next + next + next + Keys{kUp, kUp, kUp, kUp, kUp} +
                 typed("sumB.txt", sumA) + typed("objB.txt", objA) + next + next + next);
  ASSERT_TRUE(app.analysisAccepted);
  closeOutputs();
  EXPECT_FALSE(std::filesystem::exists(run.root + "sumA.txt"));
  EXPECT_FALSE(std::filesystem::exists(run.root + "objA.txt"));
  EXPECT_EQ(summaryHeaderLine() + "\r\n", run.text("sumB.txt"));
  EXPECT_EQ(objectHeaderLine(true, true) + "\r\n", run.text("objB.txt"));
  // and a cancelled dialog makes none at all
  push(toButton + typed("sumC.txt") + typed("objC.txt") + next + next + typed("binC.tif") + Keys{kEsc, kEsc});
  analysisInformationDialog(outputs);
  EXPECT_FALSE(app.analysisAccepted);
  for (const char* name : {"sumC.txt", "objC.txt", "binC.tif"})
    EXPECT_FALSE(std::filesystem::exists(run.root + name)) << name;
}

TEST(AnalysisDialog, BinaryTiffInABatchGetsNotice3) {
  struct Case {
    const char* id;
    uint32_t files;
    bool notice;
  };
  for (const Case& c : {Case{"no-list", 0, false}, Case{"single", 1, false}, Case{"batch", 3, true}}) {
    SCOPED_TRACE(c.id);
    DialogRun run;
    app.fileCount = c.files;
    app.fileIndex = c.files > 0 ? 1 : 0;
    runWithOutputs(next + next + next + next + typed("bin.tif"));
    EXPECT_TRUE(outputs.tiffOutput);
    EXPECT_EQ(c.notice ? std::vector<NoticeCode>{noticeTiffBatch} : std::vector<NoticeCode>{}, filesfix::notices);
    // the name kept: no notice the next time
    filesfix::notices.clear();
    runWithOutputs({kEnter, kEnter, kEnter, kEnter, kEnter});
    EXPECT_TRUE(filesfix::notices.empty());
  }
}

// ---- the files of an interactive analysis, against filum-batch's --------------

namespace {

const std::string samples = FILUM_SOURCE_DIR "/samples/";

// Analyses an image as the menu loop does once the dialogs have run: the
// one opening path, the driver, the summary kept off the screen.
ImageResults analyseCurrentImage(const std::string& path) {
  ImageResults results;
  app.imageFileName = currentImage().fileName = path;
  app.fileList = {FileEntry{std::filesystem::path(path).filename().string()}};
  app.fileCount = app.fileIndex = 1;
  ImageOpening opening = openImageForAnalysis(currentImage());
  EXPECT_EQ(imageReady, opening.result) << path;
  if (opening.result != imageReady) return results;
  Reporting reporting;
  currentImage().settings = app.settings;
  EXPECT_EQ(analysisDone, analyzeImage(currentImage(), &reporting.hooks, &results));
  closeImageForAnalysis(currentImage());
  return results;
}

void sampleSettings() {
  app.settings.upperThreshold = 127;  // the dark roots are the objects
  app.settings.lowerThreshold = 0;
  app.settings.graphicsDuringAnalysis = false;
}

}  // namespace

TEST(AnalysisDialog, FilesEqualFilumBatchs) {
  struct Case {
    const char* id;
    bool shared;
  };
  for (const Case& c : {Case{"separate", false}, Case{"shared", true}}) {
    SCOPED_TRACE(c.id);
    DialogRun run;
    sampleSettings();
    const std::string summary = run.root + (c.shared ? "out.txt" : "sum.txt");
    const std::string objects = run.root + (c.shared ? "out.txt" : "obj.txt");
    runWithOutputs(typed(summary) + typed(objects) + next + next + next);
    ASSERT_EQ(c.shared, outputs.sharedOutputFile);
    for (const char* image : {"roots-grey8.tif", "roots-strips.tif"}) analyseCurrentImage(samples + image);
    closeOutputs();

    fixtures::writeFile(run.root + "batch.vok", settingsFileText(app.settings));
    const std::string batchSummary = run.root + (c.shared ? "b-out.txt" : "b-sum.txt");
    const std::string batchObjects = run.root + (c.shared ? "b-out.txt" : "b-obj.txt");
    ASSERT_EQ(0, fixtures::run("cd " + fixtures::shellQuote(run.root) + " && " FILUM_BINARY_DIR "/bin/filum-batch" +
                               " --quiet --settings batch.vok --summary " + fixtures::shellQuote(batchSummary) +
                               " --objects " + fixtures::shellQuote(batchObjects) + " " + samples +
                               "roots-grey8.tif " + samples + "roots-strips.tif > /dev/null"));
    EXPECT_EQ(readFile(batchSummary), readFile(summary));
    EXPECT_EQ(readFile(batchObjects), readFile(objects));
    EXPECT_GT(fixtures::lines(readFile(objects)).size(), 4u);
    if (!c.shared) {
      EXPECT_EQ(3u, fixtures::lines(readFile(summary)).size());  // the header and two images
    }
  }
}

TEST(AnalysisDialog, RawImageDescribedIsMeasuredAsItsTiff) {
  // the same pixels as a binary PGM (a raw image behind a 15-byte header,
  // described in the image information dialog) and as a TIFF without a
  // resolution, both written by netpbm
  DialogRun run;
  sampleSettings();
  app.settings.minObjectArea = 0;
  const std::string raw = run.root + "roots.pgm", tiff = run.root + "roots.tif";
  ASSERT_EQ(0, fixtures::run("tifftopnm " + samples + "roots-grey8.tif > " + raw + " 2>/dev/null"));
  ASSERT_EQ(0, fixtures::run("pnmtotiff " + raw + " > " + tiff + " 2>/dev/null"));
  ASSERT_EQ("P5\n400 300\n255\n", readFile(raw).substr(0, 15));

  ImageResults asTiff = analyseCurrentImage(tiff);

  app.imageFileName = currentImage().fileName = raw;
  app.fileList = {FileEntry{"roots.pgm"}};
  app.fileCount = app.fileIndex = 1;
  currentImage().image.photometric = 1;  // as the TIFF found before it: 0 is black
  ASSERT_EQ(imageReady, openImageForAnalysis(currentImage()).result);
  ASSERT_FALSE(currentImage().image.isTiff);
  ASSERT_TRUE(imageInformationWanted(currentImage(), app.settings));
  push(typed("300") + typed("400") + typed("15") + typed("8") + Keys{kEnter, kEnter, kEnter});
  imageInformationDialog(currentImage(), currentImage().image.questionableTag);
  ASSERT_TRUE(currentImage().imageOk);
  ImageResults asRaw;
  Reporting reporting;
  currentImage().settings = app.settings;
  EXPECT_EQ(analysisDone, analyzeImage(currentImage(), &reporting.hooks, &asRaw));
  closeImageForAnalysis(currentImage());

  EXPECT_GT(asTiff.objectCount, 3u);
  EXPECT_EQ(asTiff.objectCount, asRaw.objectCount);
  EXPECT_EQ(asTiff.acceptedPixels, asRaw.acceptedPixels);
  EXPECT_EQ(asTiff.totalLength, asRaw.totalLength);
  EXPECT_EQ(asTiff.totalPerimeter, asRaw.totalPerimeter);
}
