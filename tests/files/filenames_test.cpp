// File names: path expansion and wildcard matching, the pattern check with
// notice 4, and the output file check with its boxes, files created,
// appended to, refused and reported.
#include <cstdlib>
#include <string>
#include <vector>

#include "files/filenames.h"
#include "tests/files/files_fixture.h"
#include "ui/dialog.h"
#include "ui/windows.h"

using filesfix::InTempDir;

// ---- paths -----------------------------------------------------------------------

TEST(Paths, ExpandSplitMatch) {
  struct Expand {
    const char* path;
    const char* base;
    const char* expected;
  };
  const std::vector<Expand> expands = {
      {"*.tif", "/scans/", "/scans/*.tif"},
      {"a/../b/./c.tif", "/scans", "/scans/b/c.tif"},
      {"../..", "/scans/", "/"},
      {"sub/", "/scans/", "/scans/sub/"},
      {"sub/..", "/scans/", "/scans/"},
      {"/Abs//Path/x.TIF", "/scans/", "/Abs/Path/x.TIF"},  // the case typed is kept
      {"/..", "", "/"},
  };
  for (const Expand& e : expands) EXPECT_EQ(e.expected, expandPath(e.path, e.base)) << e.path;

  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ("/home/someone/scans/*.tif", expandPath("~/scans/*.tif", "/elsewhere/"));
  EXPECT_EQ("/home/someone", expandPath("~", "/elsewhere/"));
  EXPECT_EQ("/home/someone/", expandPath("~/", "/elsewhere/"));
  EXPECT_EQ("/elsewhere/~x", expandPath("~x", "/elsewhere/"));  // only "~" and "~/" mean home

  std::string dir, name, ext;
  splitPath("/a.b/root.scan.TIF", &dir, &name, &ext);
  EXPECT_EQ("/a.b/", dir);
  EXPECT_EQ("root.scan", name);
  EXPECT_EQ(".TIF", ext);
  splitPath("/scans/", &dir, &name, &ext);
  EXPECT_EQ("/scans/", dir);
  EXPECT_EQ("", name + ext);

  struct Match {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const std::vector<Match> matches = {
      {"*.tif", "a.TIF", true},      {"*.tif", "b.tif", true},        {"*.tif", "a.tiff", false},
      {"*.tif", "a.b.tif", true},    {"*.tif", "tif", false},         {"SCAN.*", "SCAN", true},
      {"SCAN.*", "scan.dat", true},  {"SCAN.*", "SCANS.dat", false},  {"*.*", "README", true},
      {"r??t.*", "root.tif", true},  {"r??t.*", "rot.tif", false},    {"x.", "x", true},
      {"x.", "x.y", false},          {"*a*b*.t?f", "xaybz.TIF", true}, {"*a*b*.t?f", "xbya.tif", false},
  };
  for (const Match& m : matches) EXPECT_EQ(m.matches, matchesPattern(m.pattern, m.name)) << m.pattern << " " << m.name;
}

// ---- normalisePattern -----------------------------------------------------------------

TEST(NormalisePattern, CompletesAndChecks) {
  InTempDir t;
  t.file("a.TIF");
  t.file("b.tif");
  t.file("SCAN");
  t.file("scan.dat");
  t.directory("sub");
  t.file("sub/x.tif");
  t.directory("empty.d");
  setenv("HOME", (t.root + "sub").c_str(), 1);
  struct Case {
    std::string typed;
    std::string expected;
    bool found;
  };
  const std::vector<Case> cases = {
      {"*.tif", t.root + "*.tif", true},
      {"*.TIF", t.root + "*.TIF", true},
      {"sub", t.root + "sub/*.*", true},  // a directory named without "/"
      {"sub/", t.root + "sub/*.*", true},
      {"SCAN", t.root + "SCAN.*", true},  // a bare name: the current directory, any extension
      {"sub/../*.tif", t.root + "*.tif", true},
      {"~/*.tif", t.root + "sub/*.tif", true},
      {t.root + "b.tif", t.root + "b.tif", true},
      {"*.png", t.root + "*.png", false},
      {"empty.d", t.root + "empty.d/*.*", false},  // a directory holds no file, only itself
      {"missing/*.tif", t.root + "missing/*.tif", false},
      {"sub/x.tif/y", t.root + "sub/x.tif/y.*", false},
  };
  for (const Case& c : cases) {
    filesfix::notices.clear();
    app.fileListDir = "/before/";
    std::string pattern = c.typed;
    EXPECT_EQ(c.found, normalisePattern(pattern)) << c.typed;
    EXPECT_EQ(c.expected, pattern) << c.typed;
    // notice 4 for no match, and it empties the file list's directory
    EXPECT_EQ(c.found ? 0u : 1u, filesfix::notices.size()) << c.typed;
    if (!c.found) {
      EXPECT_EQ(noticeInvalidPath, filesfix::notices[0]);
    }
    EXPECT_EQ(c.found ? "/before/" : "", app.fileListDir) << c.typed;
  }
}

// ---- checkOutputFile ---------------------------------------------------------------------

namespace {

// the output files the checks fill
OutputFiles outputs;

// The output options dialog's three name fields.
DialogDef outputDef() {
  DialogDef def;
  def.title = " Output Options ";
  def.x1 = 18, def.y1 = 6, def.x2 = 73, def.y2 = 22;
  def.itemCount = 6;
  def.header = "Enter your Output Preferences:";
  def.headerX = 5, def.headerY = 1;
  def.items[1] = {"File Name for Image Data Summary:", "", kindOutputFile, 2, 3, 2, 4, 50};
  def.items[2] = {"File Name for Data on Individual Objects:", "", kindOutputFile, 2, 6, 2, 7, 50};
  def.items[3] = {"Output Position of Individual Objects:", "ON", kindToggle, 5, 8, 44, 8, 3};
  def.items[4] = {"Output Slope of Individual Objects:", "ON", kindToggle, 5, 9, 41, 9, 3};
  def.items[5] = {"File Name for Binary Tiff File Output:", "", kindOutputFile, 2, 11, 2, 12, 50};
  def.items[6] = {" OK ", " OK ", kindPlain, 2, 14, 2, 14, 4};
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
      expectScreen("files", c.screen, t.stableScreen(capturedScreens()[0]));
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
