// The analysis on the text screen through the real menu loop, header reader
// and driver, on the sample scans: the summary where it belongs, the keys
// between rows (the Right arrow drops one image of a batch, Esc the rest, any
// other key beeps), and the progress marks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/analysisscreen.h"
#include "image/tiffheader.h"
#include "platform/console/headless.h"
#include "tests/app/app_fixture.h"

namespace {

const std::string samples = FILUM_SOURCE_DIR "/samples/";
std::vector<std::string> batchFiles;

// The file dialog's stand-in: the listed sample scans as one batch, then
// nothing.
void chooseSamples() {
  if (app.fileCount > 0 && app.fileIndex < app.fileCount) {
    ++app.fileIndex;
    return;
  }
  app.fileList.clear();
  for (const std::string& name : batchFiles) app.fileList.push_back(FileEntry{name});
  app.fileIndex = batchFiles.empty() ? 0 : 1;
  app.fileCount = uint32_t(batchFiles.size());
  app.fileListDir = samples;
  batchFiles.clear();
}

// The analysis dialog's stand-in: accepted, the summary lines into a
// temporary file, graphics off.
std::FILE* summary = nullptr;
void acceptWithSummary() {
  app.analysisAccepted = true;
  shellOutputs.summaryFile = summary;
  shellOutputs.summaryFileOpen = true;
  app.settings.graphicsDuringAnalysis = false;
  app.settings.lowerThreshold = 0;
  app.settings.upperThreshold = 140;
}

std::string summaryText() {
  std::fflush(summary);
  std::rewind(summary);
  std::string text;
  for (int c; (c = std::fgetc(summary)) != EOF;) text += char(c);
  return text;
}

struct BatchCase {
  const char* id;
  std::vector<int> keys;             // queued before the batch starts
  std::vector<std::string> analysed;  // the images whose summary line was written
  int beeps;
};

}  // namespace

TEST(AnalysisScreen, KeysBetweenRowsDuringABatch) {
  const BatchCase cases[] = {
      {.id = "none", .keys = {}, .analysed = {"roots-grey8.tif", "roots-mm.tif", "roots-strips.tif"}, .beeps = 0},
      {.id = "right-drops-one", .keys = {kRight}, .analysed = {"roots-mm.tif", "roots-strips.tif"}, .beeps = 0},
      {.id = "esc-drops-the-rest", .keys = {kEsc}, .analysed = {}, .beeps = 0},
      {.id = "other-key-beeps", .keys = {'x'}, .analysed = {"roots-grey8.tif", "roots-mm.tif", "roots-strips.tif"},
       .beeps = 1},
  };
  for (const BatchCase& c : cases) {
    SCOPED_TRACE(c.id);
    startProgramScreen();
    fixtures::TempDir dir;
    summary = std::fopen((dir.path / "summary.txt").string().c_str(), "w+b");
    ASSERT_NE(nullptr, summary);
    batchFiles = {"roots-grey8.tif", "roots-mm.tif", "roots-strips.tif"};
    menuActions.chooseImageFiles = chooseSamples;
    menuActions.readTiffHeader = readTiffHeader;
    menuActions.analysisInformation = acceptWithSummary;
    menuActions.analyzeImage = [] { analyzeOnScreen(); };
    keys({'f'});
    runMenuRound();  // File: the batch goes on by itself
    for (int k : c.keys) keys({k});
    int beepsBefore = recordedBeeps();
    for (int round = 0; round < 10 && app.autoAdvance; ++round) runMenuRound();
    EXPECT_EQ(c.beeps, recordedBeeps() - beepsBefore);
    std::string text = summaryText();
    std::string expected;
    for (const std::string& name : c.analysed) expected += name + ":";
    std::string found;
    for (std::size_t at = 0; (at = text.find(".tif:", at)) != std::string::npos; at += 5) {
      std::size_t start = text.rfind('\n', at);
      found += text.substr(start == std::string::npos ? 0 : start + 1, at + 5 - (start == std::string::npos ? 0 : start + 1));
    }
    EXPECT_EQ(expected, found);
    EXPECT_FALSE(app.autoAdvance);
    EXPECT_EQ(itemFile, mainMenu.selectedItem);
    if (!c.analysed.empty()) {
      // the last image's summary stays on the screen, from column 3 of row 4
      EXPECT_EQ(c.analysed.back() + ":", screenText().substr(3 * 81 + 2, c.analysed.back().size() + 1));
    }
    std::fclose(summary);
    shellOutputs.summaryFile = nullptr;
    shellOutputs.summaryFileOpen = false;
  }
}

// A quit key in the middle of an image ends the program at once; the binary
// TIFF it was writing goes with it, never left with fewer rows than its
// header says. (In a child: the program exits.)
[[noreturn]] void quitWhileWritingTheTiff(const std::string& tiff) {
  startProgramScreen();
  fixtures::writeFile(tiff, "");  // the output options create the file empty
  summary = std::tmpfile();
  batchFiles = {"roots-grey8.tif", "roots-mm.tif"};  // a batch goes on by itself
  menuActions.chooseImageFiles = chooseSamples;
  menuActions.readTiffHeader = readTiffHeader;
  menuActions.analysisInformation = [] {
    acceptWithSummary();
    shellOutputs.tiffOutput = shellOutputs.tiffFileCreated = true;
  };
  shellOutputs.tiffFileName = tiff;
  menuActions.analyzeImage = [] {
    keys({kCtrlC});  // read between the first rows
    analyzeOnScreen();
  };
  keys({'f'});
  for (int round = 0; round < 10; ++round) runMenuRound();
  std::exit(99);  // not reached: the quit key exits
}

TEST(AnalysisScreenDeathTest, AQuitKeyInTheMiddleRemovesTheBinaryTiff) {
  fixtures::TempDir dir;
  const std::string tiff = (dir.path / "binary.tif").string();
  EXPECT_EXIT(quitWhileWritingTheTiff(tiff), ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(std::filesystem::exists(tiff));
}

// Marks come before the polled lines 2 to height; an image of 400 rows gets
// one every 11 lines, 36 in all, one of at most 40 rows none.
TEST(AnalysisScreen, ProgressMarks) {
  const struct {
    uint32_t height;
    int marks;
  } cases[] = {{400, 36}, {40, 0}, {41, 20}, {300, 37}, {65535, 39}};
  for (const auto& c : cases) {
    int marks = 0;
    for (uint32_t line = 2; line <= c.height; ++line) marks += progressMarkDue(c.height, line);
    EXPECT_EQ(c.marks, marks) << c.height;
  }
}
