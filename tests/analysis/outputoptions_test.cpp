// The output file check of the Output Options dialog's name fields, with
// its boxes: files created, appended to, refused and reported.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/analysisdialog.h"
#include "files/filenamedialog.h"
#include "files/filenames.h"
#include "tests/files/files_fixture.h"
#include "ui/dialog.h"
#include "ui/windows.h"

using filesfix::InTempDir;

// ---- checkOutputFile ---------------------------------------------------------------------

namespace {

// the output files the checks fill
OutputFiles outputs;

// The program's Output Options dialog with its three name fields empty.
DialogDef outputDef() {
  DialogDef def = outputOptionsDef;
  for (int item : {int(outputSummary), int(outputObjects), int(outputTiff)}) def.items[item].valueText.clear();
  return def;
}

void clearOutputs() {
  if (outputs.objectFile == outputs.summaryFile) outputs.objectFile = nullptr;
  for (std::FILE** f : {&outputs.summaryFile, &outputs.objectFile}) {
    if (*f != nullptr) std::fclose(*f);
    *f = nullptr;
  }
  outputs.summaryFileName.clear();
  outputs.objectFileName.clear();
  outputs.tiffFileName.clear();
  outputs.summaryFileOpen = outputs.objectFileOpen = outputs.tiffFileCreated = false;
}

std::string* storedName(int item) {
  return item == 1 ? &outputs.summaryFileName : item == 2 ? &outputs.objectFileName : &outputs.tiffFileName;
}
bool openFlag(int item) {
  return item == 1 ? outputs.summaryFileOpen : item == 2 ? outputs.objectFileOpen : outputs.tiffFileCreated;
}
std::FILE* fileOf(int item) { return item == 1 ? outputs.summaryFile : item == 2 ? outputs.objectFile : nullptr; }

}  // namespace

TEST(CheckOutputFile, OpensAppendsRefusesReports) {
  enum Setup { none, oldFile, directory };
  struct Case {
    const char* id;
    int item;
    Setup setup;      // what the name "taken" is before the check
    const char* typed;
    std::vector<int> script;  // the answer to a box
    bool kept;        // the field and the stored name hold the full path afterwards
    bool open;
    int exitKey;      // 1: no box changed it
    int beeps;
    std::string content;  // of "taken" afterwards, after "new" was written to the opened file
    const char* screen;   // the box's dump, when one is expected
  };
  const std::vector<Case> cases = {
      // a new name is tried and taken, its file made only when the analysis writes it
      {"create", 1, none, "taken", {}, true, true, 1, 0, "", nullptr},
      {"append-enter", 2, oldFile, "taken", {kShot, kEnter}, true, true, 0, 1, "old\r\nnew", "append_warning"},
      {"append-o", 1, oldFile, "taken", {'o'}, true, true, 0, 1, "old\r\nnew", nullptr},
      {"append-esc-cancels", 1, oldFile, "taken", {kEsc}, false, false, 27, 1, "old\r\n", nullptr},
      {"append-move-cancels", 2, oldFile, "taken", {kDown}, false, false, 27, 1, "old\r\n", nullptr},
      {"append-other-key-beeps", 1, oldFile, "taken", {'x', kEnter}, true, true, 0, 2, "old\r\nnew", nullptr},
      {"tiff-create", 5, none, "taken", {}, true, true, 1, 0, "", nullptr},
      {"tiff-refused", 5, oldFile, "taken", {kShot, kEnter}, false, false, 0, 1, "old\r\n", "tiff_warning"},
      {"tiff-refused-move", 5, oldFile, "taken", {kUp}, false, false, 15, 1, "old\r\n", nullptr},
      // an existing directory is appended to after the warning, which fails
      {"append-directory", 1, directory, "taken", {kEnter, kShot, kEnter}, false, false, 0, 2, "", "file_error_21"},
      {"illegal-name", 1, none, "missing/x.txt", {kShot, kEnter}, false, false, 0, 1, "", "file_error_2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    InTempDir t;
    clearOutputs();
    app.fileListDir = t.root;
    if (c.setup == oldFile) t.file("taken");
    if (c.setup == oldFile) fixtures::writeFile(t.root + "taken", "old\r\n");
    if (c.setup == directory) t.directory("taken");
    openWindow(1, 1, 80, 25, "", false, 0x1E, 0x1E);
    DialogDef def = outputDef();
    drawDialog(def);
    def.items[c.item].valueText = c.typed;
    for (int k : c.script) keys({k});
    uint8_t exitKey = 1;
    checkOutputFile(outputs, def, c.item, exitKey);
    EXPECT_EQ(0u, pendingKeys());
    const std::string full = t.root + c.typed;
    EXPECT_EQ(c.kept ? full : "", def.items[c.item].valueText);
    EXPECT_EQ(c.kept ? full : "", *storedName(c.item));
    EXPECT_EQ(c.open, openFlag(c.item));
    EXPECT_EQ(c.exitKey, exitKey);
    EXPECT_EQ(c.beeps, recordedBeeps());
    EXPECT_EQ(c.item != 5 && c.open && c.setup == oldFile, fileOf(c.item) != nullptr);
    if (c.setup == none) {
      EXPECT_FALSE(std::filesystem::exists(full));
    }
    if (fileOf(c.item) != nullptr) std::fputs("new", fileOf(c.item));
    clearOutputs();
    if (c.setup != directory) {
      EXPECT_EQ(c.content, fixtures::readFile(full));
    }
    // the box is closed again: only the dialog is left
    EXPECT_EQ(2, openWindowCount());
    if (c.screen != nullptr) {
      ASSERT_EQ(1u, capturedScreens().size());
      expectScreen("analysis", c.screen, t.stableScreen(capturedScreens()[0]));
    }
    closeWindow();
    closeWindow();
  }
}

TEST(CheckOutputFile, UnchangedEmptiedRenamedAndWhere) {
  InTempDir t;
  clearOutputs();
  openWindow(1, 1, 80, 25, "", false, 0x1E, 0x1E);
  DialogDef def = outputDef();
  drawDialog(def);
  uint8_t exitKey = 1;

  // no images chosen: a relative name goes into the current directory; a
  // new file is not made until the analysis writes it
  def.items[1].valueText = "one.txt";
  checkOutputFile(outputs, def, 1, exitKey);
  ASSERT_TRUE(outputs.summaryFileOpen);
  EXPECT_EQ(t.root + "one.txt", outputs.summaryFileName);
  EXPECT_EQ(nullptr, outputs.summaryFile);
  EXPECT_FALSE(std::filesystem::exists(t.root + "one.txt"));

  // leaving it unchanged shows nothing
  checkOutputFile(outputs, def, 1, exitKey);
  EXPECT_EQ(0, recordedBeeps());

  // an existing file named, then a new name: the old file is closed (its
  // data is on the disk) and the new one noted
  fixtures::writeFile(t.root + "old.txt", "old\r\n");
  def.items[1].valueText = "old.txt";
  keys({kEnter});
  checkOutputFile(outputs, def, 1, exitKey);
  ASSERT_NE(nullptr, outputs.summaryFile);
  std::fputs("first", outputs.summaryFile);
  t.directory("images");
  app.fileListDir = t.root + "images/";
  def.items[1].valueText = "two.txt";
  exitKey = 1;
  checkOutputFile(outputs, def, 1, exitKey);
  EXPECT_EQ("old\r\nfirst", fixtures::readFile(t.root + "old.txt"));
  EXPECT_EQ(t.root + "images/two.txt", def.items[1].valueText);  // into the images' directory
  EXPECT_TRUE(outputs.summaryFileOpen);
  EXPECT_FALSE(std::filesystem::exists(t.root + "images/two.txt"));
  EXPECT_EQ(1, recordedBeeps());  // the warning of old.txt

  // an absolute name is used as typed
  def.items[2].valueText = t.root + "abs.txt";
  checkOutputFile(outputs, def, 2, exitKey);
  EXPECT_EQ(t.root + "abs.txt", outputs.objectFileName);
  EXPECT_TRUE(outputs.objectFileOpen);

  // emptying a field closes its file and lets go of its name
  def.items[1].valueText.clear();
  checkOutputFile(outputs, def, 1, exitKey);
  EXPECT_FALSE(outputs.summaryFileOpen);
  EXPECT_EQ(nullptr, outputs.summaryFile);
  EXPECT_EQ("", outputs.summaryFileName);
  EXPECT_EQ(1, exitKey);
  EXPECT_EQ(1, recordedBeeps());
  clearOutputs();
}

TEST(CheckOutputFile, LongPathIsCutOnlyOnScreen) {
  InTempDir t;
  clearOutputs();
  const std::string deep = t.directory(std::string(50, 'd')) + "/";
  fixtures::writeFile(deep + "summary.txt", "old\r\n");
  app.fileListDir = deep;
  openWindow(1, 1, 80, 25, "", false, 0x1E, 0x1E);
  DialogDef def = outputDef();
  drawDialog(def);
  def.items[1].valueText = "summary.txt";
  keys({kShot, kEnter});
  uint8_t exitKey = 1;
  checkOutputFile(outputs, def, 1, exitKey);
  // the whole path is opened and kept; the box shows its end, marked as cut,
  // and its lines stay in their rows
  EXPECT_EQ(deep + "summary.txt", outputs.summaryFileName);
  EXPECT_TRUE(outputs.summaryFileOpen);
  ASSERT_EQ(1u, capturedScreens().size());
  const std::string row3 = fixtures::lines(capturedScreens()[0])[2];
  EXPECT_NE(std::string::npos, row3.find("\u2551 \u00AB")) << row3;  // the frame, a blank, «
  EXPECT_NE(std::string::npos, row3.find("/summary.txt \u2551")) << row3;
  clearOutputs();
}
