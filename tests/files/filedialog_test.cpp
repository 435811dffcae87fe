// Choosing the images: the list lines, the fixed sort orders, the list of a
// directory and its limit, the browser's page keys, marks, sorting and
// directory changes, and the File step with its dialog, its batch advance and
// its boxes.
#include <filesystem>
#include <string>
#include <vector>

#include "files/filedialog.h"
#include "files/filenamedialog.h"
#include "files/filenames.h"
#include "tests/files/files_fixture.h"
#include "ui/screen.h"
#include "ui/windows.h"

using filesfix::InTempDir;

namespace {

std::vector<std::string> listNames() {
  std::vector<std::string> names;
  for (uint32_t i = 0; i < app.fileCount; ++i) names.push_back(app.fileList[i].name);
  return names;
}

FileEntry entry(const std::string& name, uint64_t size = 0, int64_t mtime = 0, uint8_t attributes = 0) {
  return FileEntry{name, size, mtime, attributes};
}

// The dialog's start: the pattern as at program start, the default sort.
void freshChoice() {
  static OutputFiles outputs;  // the file dialog names no output; the checks need a record
  installFileNameChecks(outputs);
  fileNameDialog.items[1].valueText = "*.tif";
  fileNameDialog.currentItem = 1;
  sortMode = sortByName;
  openWindow(1, 1, 80, 25, "", false, 0x1E, 0x1E);
}

}  // namespace

// ---- list lines and order ---------------------------------------------------------------

TEST(FileList, LinesKeepTheirColumns) {
  struct Case {
    FileEntry entry;
    std::string line;
  };
  const std::string dir = "<DIR>";
  const std::vector<Case> cases = {
      {entry("ROOT1.TIF", 1500), "  ROOT1    TIF    2k"},
      {entry("root1.tif", 0), "  root1    tif    0k"},
      {entry("a.tif", 1024), "  a        tif    1k"},
      {entry("SUB", 0, 0, attrDirectory), "  SUB          " + dir},
      {entry("..", 0, 0, attrDirectory), "  ..           " + dir},
      {entry(".hidden", 10), "  .hidden         1k"},
      {entry("experiment.tif", 10), "  experime\xAFtif    1k"},  // cut names carry »
      {entry("scan.tiff", 10), "  scan     tif\xAF   1k"},
      {entry("a.b.tif", 10), "  a.b      tif    1k"},  // the extension is after the last "."
      {entry("x.tif", 10, 0, selectMark), "\x10 x        tif    1k"},
      {entry("big.tif", 9999ull * 1024), "  big      tif 9999k"},
      {entry("big.tif", 9999ull * 1024 + 1), "  big      tif   10M"},  // kilobytes beyond 4 digits
      {entry("huge.tif", 50ull << 40), "  huge     tif   50T"},       // sizes are 64-bit
  };
  for (const Case& c : cases) EXPECT_EQ(c.line, formatFileLine(c.entry)) << c.entry.name;
}

TEST(FileList, EverySortModeGivesOneOrder) {
  struct Case {
    uint8_t mode;
    std::vector<std::string> order;
  };
  const std::vector<Case> cases = {
      {sortByName, {"..", "A.tif", "a.tif", "B.tif", "b.tif", "sub"}},
      {sortByDate, {"B.tif", "b.tif", "A.tif", "a.tif", "..", "sub"}},  // newest first, ties by name
      {sortBySize, {"..", "sub", "A.tif", "B.tif", "b.tif", "a.tif"}},  // directories count 0
  };
  for (const Case& c : cases) {
    app.fileList = {entry("b.tif", 30, 300),          entry("sub", 0, 100, attrDirectory), entry("A.tif", 10, 200),
                    entry("..", 0, 100, attrDirectory), entry("a.tif", 40, 200),           entry("B.tif", 30, 300)};
    app.fileCount = uint32_t(app.fileList.size());
    sortMode = c.mode;
    sortFileList();
    EXPECT_EQ(c.order, listNames()) << int(c.mode);
  }
  sortMode = sortByName;
}

TEST(FileList, DirectoriesThenMatchingFiles) {
  InTempDir t;
  t.file("b.tif");
  t.file("A.TIF");
  t.file("c.png");
  t.file("d.tif.bak");
  t.directory("sub");
  t.directory("sub.tif");  // a directory that matches is still only a directory
  EXPECT_TRUE(buildFileList(t.root + "*.tif"));
  sortFileList();
  EXPECT_EQ((std::vector<std::string>{"..", "A.TIF", "b.tif", "sub", "sub.tif"}), listNames());
  EXPECT_TRUE(buildFileList(t.root + "*.tif", false));
  sortFileList();
  EXPECT_EQ((std::vector<std::string>{"A.TIF", "b.tif"}), listNames());
  EXPECT_FALSE(buildFileList(t.root + "missing/*.tif"));
  EXPECT_EQ(0u, app.fileCount);
  EXPECT_TRUE(filesfix::notices.empty());
  freeFileList();
}

TEST(FileList, MoreThanTheLimitIsToldAndTheFirstAreTaken) {
  InTempDir t;
  const int files = maxFileEntries + 6;
  for (int i = files - 1; i >= 0; --i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%04d.tif", i);
    t.file(name);
  }
  t.directory("d1");
  t.directory("d2");
  openWindow(1, 1, 80, 25, "", false, 0x1E, 0x1E);
  // a typed pattern takes files only: the first 1024 by name
  keys({kShot, kEnter});
  buildFileList(t.root + "*.tif", false);
  sortFileList();
  ASSERT_EQ(uint32_t(maxFileEntries), app.fileCount);
  EXPECT_EQ("f0000.tif", app.fileList.front().name);
  EXPECT_EQ("f1023.tif", app.fileList.back().name);
  ASSERT_EQ(1u, capturedScreens().size());
  expectScreen("files", "too_many_files", capturedScreens()[0]);
  EXPECT_EQ(1, recordedBeeps());
  EXPECT_EQ(1, openWindowCount());
  // the browser's list keeps its directories ("..", d1, d2) and fewer files
  keys({kEnter});
  buildFileList(t.root + "*.tif");
  sortFileList();
  ASSERT_EQ(uint32_t(maxFileEntries), app.fileCount);
  EXPECT_EQ("..", app.fileList[0].name);
  EXPECT_EQ("f1020.tif", app.fileList.back().name);
  // no notice when everything fits
  buildFileList(t.root + "f00*.tif");
  EXPECT_EQ(0u, pendingKeys());
  EXPECT_EQ(2, recordedBeeps());
  freeFileList();
  closeWindow();
}

// ---- the browser ---------------------------------------------------------------------------

namespace {

// n files "f01.tif" ... in the browser's list area, run on keys.
void browseNumbered(const InTempDir& t, int n, std::initializer_list<int> script) {
  for (int i = 1; i <= n; ++i) t.file((i < 10 ? "f0" : "f") + std::to_string(i) + ".tif");
  openWindow(35, 3, 79, 18, " Browse ", true, 0x20, 0x0F);
  buildFileList(t.root + "*.tif", false);
  sortFileList();
  std::string pattern = t.root + "*.tif";
  keys(script);
  browseFiles(pattern);
}

}  // namespace

TEST(Browser, PageKeys) {
  struct Case {
    const char* id;
    int files;
    std::vector<int> script;  // then Esc
    int current;              // the highlighted entry
    int row;                  // its row in the list area
    int top;                  // the entry on row 1
    int beeps;
  };
  const std::vector<Case> cases = {
      {"down-scrolls-at-11", 12, {kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown}, 12, 11, 2, 0},
      {"down-at-last-beeps", 3, {kDown, kDown, kDown}, 3, 3, 1, 1},
      {"up-at-first-beeps", 5, {kUp}, 1, 1, 1, 1},
      {"up-scrolls-at-row-1", 30, {kEnd, kPgUp, kUp}, 19, 1, 19, 0},
      {"pgdn-to-row-11", 30, {kPgDn}, 11, 11, 1, 0},
      {"pgdn-from-row-11", 30, {kPgDn, kPgDn}, 21, 11, 11, 0},
      {"pgdn-to-last-page", 30, {kPgDn, kPgDn, kPgDn}, 30, 11, 20, 0},
      {"pgdn-at-last-page-beeps", 30, {kPgDn, kPgDn, kPgDn, kPgDn}, 30, 11, 20, 1},
      {"pgdn-few-entries", 5, {kPgDn}, 5, 5, 1, 0},
      {"pgdn-at-last-beeps", 5, {kEnd, kPgDn}, 5, 5, 1, 1},
      {"pgup-to-row-1", 30, {kDown, kDown, kPgUp}, 1, 1, 1, 0},
      {"pgup-from-row-1", 30, {kEnd, kPgUp, kPgUp}, 10, 1, 10, 0},
      {"pgup-to-first-page", 30, {kPgDn, kDown, kPgUp, kPgUp}, 1, 1, 1, 0},
      {"pgup-at-first-beeps", 30, {kPgUp}, 1, 1, 1, 1},
      {"home", 30, {kEnd, kHome}, 1, 1, 1, 0},
      {"home-at-first-beeps", 30, {kHome}, 1, 1, 1, 1},
      {"end", 30, {kEnd}, 30, 11, 20, 0},
      {"end-on-the-page", 8, {kEnd}, 8, 8, 1, 0},
      {"end-at-last-beeps", 8, {kEnd, kEnd}, 8, 8, 1, 1},
      {"other-key-beeps", 3, {'x', ext + 0x3B}, 1, 1, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    InTempDir t;
    for (int k : c.script) keys({k});
    keys({kShot});
    browseNumbered(t, c.files, {kEsc});
    ASSERT_EQ(1u, capturedScreens().size());
    // the highlighted row, read off the screen as it was before Esc
    const std::vector<std::string> rows = fixtures::lines(capturedScreens()[0]);
    auto name = [](int i) { return std::string(i < 10 ? "f0" : "f") + std::to_string(i); };
    int row = 0;
    for (int r = 1; r <= 11; ++r)
      if (rows[25 + 5 + r - 1].substr(2 * 36, 2) == "70") row = r;
    EXPECT_EQ(c.row, row);
    EXPECT_NE(std::string::npos, rows[5 + c.row - 1].find("  " + name(c.current) + " ")) << rows[5 + c.row - 1];
    EXPECT_NE(std::string::npos, rows[5].find("  " + name(c.top) + " ")) << rows[5];
    EXPECT_EQ(c.beeps, recordedBeeps());
    freeFileList();
  }
}

TEST(Browser, MarksAndSortKeys) {
  InTempDir t;
  t.file("big.tif", 5000, 1000);
  t.file("new.tif", 100, 3000);
  t.file("old.tif", 2000, 2000);
  t.directory("sub");
  openWindow(35, 3, 79, 18, " Browse ", true, 0x20, 0x0F);
  buildFileList(t.root + "*.tif");
  sortFileList();
  std::string pattern = t.root + "*.tif";
  // "..", big, new, old, sub: mark big and old, unmark and mark again, a
  // directory refuses its mark
  keys({kDown, ' ', kDown, kDown, kRight, kLeft, kLeft, kDown, ' ', kUp, kUp, kUp, kUp, ' ', kShot});
  keys({'s', kShot, 'D', kShot, 't', 'N', kDown, kEnter});
  browseFiles(pattern);
  EXPECT_EQ(2, recordedBeeps());  // the ".." and "sub" marks
  EXPECT_EQ((std::vector<std::string>{"..", "big.tif", "new.tif", "old.tif", "sub"}), listNames());
  std::vector<std::string> marked;
  for (const FileEntry& e : app.fileList)
    if (e.attributes & selectMark) marked.push_back(e.name);
  EXPECT_EQ((std::vector<std::string>{"big.tif", "old.tif"}), marked);
  ASSERT_EQ(3u, capturedScreens().size());
  // by size: directories first; by date: newest first
  auto rowOf = [](const std::string& shot, const std::string& name) {
    const std::vector<std::string> rows = fixtures::lines(shot);
    for (int r = 5; r < 16; ++r)
      if (rows[r].find(" " + name + " ") != std::string::npos) return r - 4;
    return 0;
  };
  const std::string& bySize = capturedScreens()[1];
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5}),
            (std::vector<int>{rowOf(bySize, ".."), rowOf(bySize, "sub"), rowOf(bySize, "new"), rowOf(bySize, "old"),
                              rowOf(bySize, "big")}));
  const std::string& byDate = capturedScreens()[2];
  EXPECT_LT(rowOf(byDate, "new"), rowOf(byDate, "old"));
  EXPECT_LT(rowOf(byDate, "old"), rowOf(byDate, "big"));
  EXPECT_EQ(sortByName, sortMode);
  // the console window is the browser's interior again
  closeWindow();
  EXPECT_EQ(0, openWindowCount());
  freeFileList();
}

TEST(Browser, EntersDirectoriesAndComesBack) {
  InTempDir t;
  t.file("top.tif");
  t.directory("sub");
  t.file("sub/inner.tif");
  t.directory("sub/deeper");
  openWindow(35, 3, 79, 18, " Browse ", true, 0x20, 0x0F);
  buildFileList(t.root + "*.tif");
  sortFileList();
  std::string pattern = t.root + "*.tif";
  // "..", sub, top: into sub, then ".." of sub
  keys({kDown, kEnter, kShot, kEnter, kShot, kEsc});
  browseFiles(pattern);
  ASSERT_EQ(2u, capturedScreens().size());
  expectScreen("files", "browser_subdir", t.stableScreen(capturedScreens()[0]));
  const std::vector<std::string> parent = fixtures::lines(t.stableScreen(capturedScreens()[1]));
  EXPECT_NE(std::string::npos, parent[4].find(" /tmp/filum-files-XXXXXX/*.tif:")) << parent[4];
  EXPECT_EQ(t.root + "*.tif", pattern);
  EXPECT_EQ(t.root, currentDirectory());
  // entering the deeper directory changes the process's directory for good
  keys({kDown, kEnter, kDown, kEnter, kEsc});
  browseFiles(pattern);
  EXPECT_EQ(t.root + "sub/deeper/*.tif", pattern);
  EXPECT_EQ(t.root + "sub/deeper/", currentDirectory());
  // a listed directory that has gone since: Enter beeps and the browser stays
  app.fileList = {entry("..", 0, 0, attrDirectory), entry("gone", 0, 0, attrDirectory)};
  app.fileCount = 2;
  keys({kDown, kEnter, kShot, kEsc});
  browseFiles(pattern);
  EXPECT_EQ(1, recordedBeeps());
  EXPECT_EQ(t.root + "sub/deeper/*.tif", pattern);
  EXPECT_EQ(2u, app.fileCount);
  EXPECT_NE(std::string::npos, fixtures::lines(capturedScreens().back())[6].find("gone")) << "still listed";
  closeWindow();
  freeFileList();
}

// A sort keeps the highlight on its entry, and the bottom line names the
// highlighted entry in full (the list's columns cut long names).
TEST(Browser, SortKeepsTheEntryAndTheBottomLineNamesIt) {
  InTempDir t;
  t.file("big-roots-grey8.tif", 5000, 1000);
  t.file("new.tif", 100, 3000);
  t.file("old.tif", 2000, 2000);
  t.directory("sub");
  openWindow(35, 3, 79, 18, " Browse ", true, 0x20, 0x0F);
  buildFileList(t.root + "*.tif");
  sortFileList();
  std::string pattern = t.root + "*.tif";
  // "..", big, new, old, sub; by size "..", sub, new, old, big
  keys({kDown, kShot, 's', kShot, ' ', kEnter});
  EXPECT_TRUE(browseFiles(pattern));
  std::vector<std::string> marked;
  for (const FileEntry& e : app.fileList)
    if (e.attributes & selectMark) marked.push_back(e.name);
  EXPECT_EQ((std::vector<std::string>{"big-roots-grey8.tif"}), marked);
  EXPECT_EQ(0, recordedBeeps());
  ASSERT_EQ(2u, capturedScreens().size());
  for (const std::string& shot : capturedScreens())
    EXPECT_NE(std::string::npos, fixtures::lines(shot)[16].find(" big-roots-grey8.tif ")) << fixtures::lines(shot)[16];
  // Esc: false
  keys({kEsc});
  EXPECT_FALSE(browseFiles(pattern));
  closeWindow();
  freeFileList();
}

// ---- the File step ----------------------------------------------------------------------------

TEST(ChooseImageFiles, TypedPatternTakesEveryMatchingFile) {
  InTempDir t;
  t.file("b.tif");
  t.file("a.TIF");
  t.file("c.png");
  t.directory("sub.tif");
  freshChoice();
  // leave the pattern (Enter), pass the button (Tab), OK
  keys({kEnter, kTab, kShot, kEnter});
  chooseImageFiles();
  EXPECT_EQ((std::vector<std::string>{"a.TIF", "b.tif"}), listNames());
  EXPECT_EQ(1u, app.fileIndex);
  EXPECT_EQ(t.root, app.fileListDir);
  EXPECT_EQ(t.root + "*.tif", fileNameDialog.items[1].valueText);
  EXPECT_EQ(1, openWindowCount());
  ASSERT_EQ(1u, capturedScreens().size());
  expectScreen("files", "file_dialog_typed", t.stableScreen(capturedScreens()[0]));
  EXPECT_EQ(0u, pendingKeys());
  freeFileList();
}

TEST(ChooseImageFiles, EscFromTheBrowserLeavesTheFieldAsItWas) {
  InTempDir t;
  t.file("a.tif");
  t.directory("sub");
  t.file("sub/x.tif");
  freshChoice();
  // leave the pattern, Browse...: into sub, Esc; back in the dialog, Esc
  keys({kEnter, kEnter, kDown, kDown, kEnter, kEsc, kShot, kEsc});
  chooseImageFiles();
  EXPECT_EQ(t.root + "*.tif", fileNameDialog.items[1].valueText);
  EXPECT_EQ(t.root, currentDirectory());
  EXPECT_EQ(0u, app.fileCount);
  ASSERT_EQ(1u, capturedScreens().size());
  EXPECT_EQ(std::string::npos, capturedScreens()[0].find("sub/*.tif")) << "the field shows the browser's folder";
  EXPECT_EQ(0u, pendingKeys());
}

TEST(ChooseImageFiles, BrowserChoices) {
  struct Case {
    const char* id;
    std::vector<int> browserKeys;  // in the browser on "..", a.tif, b.tif, c.tif, sub
    std::vector<std::string> chosen;
  };
  const std::vector<Case> cases = {
      {"two-marked-enter-on-another", {kDown, ' ', kDown, kDown, ' ', kUp, kShot, kEnter}, {"a.tif", "c.tif"}},
      {"enter-without-marks-takes-all", {kDown, kEnter}, {"a.tif", "b.tif", "c.tif"}},
      {"esc-clears-marks-takes-all", {kDown, ' ', kEsc}, {"a.tif", "b.tif", "c.tif"}},
      {"into-sub", {kDown, kDown, kDown, kDown, kEnter, kDown, ' ', kEnter}, {"x.tif"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    InTempDir t;
    for (const char* name : {"c.tif", "a.tif", "b.tif", "note.txt"}) t.file(name);
    t.directory("sub");
    t.file("sub/x.tif");
    freshChoice();
    keys({kEnter, kEnter});  // leave the pattern, press " Browse..."
    for (int k : c.browserKeys) keys({k});
    keys({kEnter});  // back on the OK box
    chooseImageFiles();
    EXPECT_EQ(c.chosen, listNames());
    EXPECT_EQ(1u, app.fileIndex);
    EXPECT_EQ(std::string(c.id) == "into-sub" ? t.root + "sub/" : t.root, app.fileListDir);
    EXPECT_EQ(1, openWindowCount());
    EXPECT_EQ(0u, pendingKeys());
    if (!capturedScreens().empty()) expectScreen("files", "browser_marks", t.stableScreen(capturedScreens()[0]));
    freeFileList();
  }
}

TEST(ChooseImageFiles, PatternTypedAgainAfterBrowsingIsTaken) {
  InTempDir t;
  t.file("a.tif");
  t.file("b.tif");
  t.file("c.dat");
  freshChoice();
  // mark a.tif in the browser, then go back to the field and type another pattern
  keys({kEnter, kEnter, kDown, kDown, ' ', kEnter});
  keys({kTab});  // from the OK box to the pattern
  for (int i = 0; i < 5; ++i) keys({kBackspace});
  keys("*.dat");
  keys({kEnter, kTab, kEnter});
  chooseImageFiles();
  EXPECT_EQ((std::vector<std::string>{"c.dat"}), listNames());
  freeFileList();
}

TEST(ChooseImageFiles, BatchAdvanceCancelAndNoMatch) {
  InTempDir t;
  t.file("a.tif");
  t.file("b.tif");
  freshChoice();
  keys({kEnter, kTab, kEnter});
  chooseImageFiles();
  ASSERT_EQ(2u, app.fileCount);
  // in the middle of a batch nothing is shown and no key is read
  const std::string before = screenDump();
  chooseImageFiles();
  EXPECT_EQ(2u, app.fileIndex);
  EXPECT_EQ("", app.fileList[0].name);
  EXPECT_EQ("b.tif", app.fileList[1].name);
  EXPECT_EQ(before, screenDump());
  // after the last file the dialog comes again; Esc cancels it
  keys({kEsc});
  chooseImageFiles();
  EXPECT_EQ(0u, app.fileCount);
  EXPECT_EQ(0u, app.fileIndex);
  EXPECT_TRUE(app.fileList.empty());
  // a pattern that matches nothing: notice 10, and nothing is chosen
  fileNameDialog.items[1].valueText = "*.png";
  keys({kEnter, kTab, kEnter});
  chooseImageFiles();
  EXPECT_EQ((std::vector<NoticeCode>{noticeNoMatch}), filesfix::notices);
  EXPECT_EQ(0u, app.fileCount);
  EXPECT_EQ(0u, app.fileIndex);
  EXPECT_EQ(1, openWindowCount());
}

TEST(ChooseImageFiles, FailedReturnToTheDirectoryIsANotice) {
  InTempDir t;
  t.directory("gone");
  std::filesystem::current_path(t.root + "gone");
  std::filesystem::remove(t.root + "gone");  // the current directory no longer exists
  freshChoice();
  for (int i = 0; i < 5; ++i) keys({kBackspace});
  keys("/nonexistent/*.tif");
  keys({kEnter, kEnter, kShot, kEnter, kEsc, kEnter});
  chooseImageFiles();
  ASSERT_EQ(1u, capturedScreens().size());
  const std::vector<std::string> rows = fixtures::lines(capturedScreens()[0]);
  EXPECT_NE(std::string::npos, rows[9].find(" Directory Error ")) << rows[9];
  EXPECT_NE(std::string::npos, rows[12].find(" File Error 2 ")) << rows[12];
  EXPECT_EQ(0u, app.fileCount);
  EXPECT_EQ(1, openWindowCount());
  EXPECT_EQ(0u, pendingKeys());
}

// ---- the dialog engine on the file name dialog --------------------------------------

namespace {

// The program's file name dialog as the engine runs it, without the
// program's field checks: the engine's own behaviour.
DialogDef fileNameDef() {
  outputFileCheck = nullptr;
  filePatternCheck = nullptr;
  DialogDef def = fileNameDialog;
  def.items[1].valueText = "*.tif";
  def.currentItem = 1;
  return def;
}

}  // namespace

TEST(DialogEngine, DrawsHeaderLabelsAndFields) {
  freshScreen();
  openWindow(1, 1, 80, 25, "", false, 0x1E, 0x1E);
  DialogDef def = fileNameDef();
  drawDialog(def);
  expectScreen("files", "file_name_dialog");
  // the button's text covers its own label; fields in 20h, labels in 0Fh
  EXPECT_EQ(" Browse...", screenBytes(11, 22, 10));
  EXPECT_EQ(0x20, cellAt(11, 22).attr);
  EXPECT_EQ(0x0F, cellAt(11, 19).attr);
  EXPECT_EQ(0x20, cellAt(70, 20).attr);  // the pattern padded to 60 columns
}

TEST(DialogEngine, WorkedExampleButtonThenOk) {
  freshScreen();
  DialogDef def = fileNameDef();
  drawDialog(def);
  keys({kEnter, kEnter});  // leave the pattern, press the button
  runDialog(def);
  EXPECT_EQ(2, def.currentItem);
  EXPECT_EQ(1, def.exitKey);
  EXPECT_EQ("*.tif", def.items[1].valueText);
  // back from the button's action: the focus is on the OK box
  keys({kEnter});
  runDialog(def);
  EXPECT_EQ(3, def.currentItem);
  EXPECT_EQ(0, def.exitKey);
  EXPECT_EQ(0u, pendingKeys());
  EXPECT_EQ(0, recordedBeeps());
}

TEST(DialogEngine, FocusWrapsAndFieldsKeepTheirCase) {
  freshScreen();
  DialogDef def = fileNameDef();
  drawDialog(def);
  // Shift-Tab on item 1 goes to the OK box, Tab on the OK box wraps to item
  // 1; a typed pattern keeps its case
  keys({kShiftTab, kTab, kBackspace, kBackspace, kBackspace, 'T', 'i', 'f', kTab, kTab, kEnter});
  runDialog(def);
  EXPECT_EQ("*.Tif", def.items[1].valueText);
  EXPECT_EQ(3, def.currentItem);
  EXPECT_EQ(0, def.exitKey);
}

TEST(DialogEngine, EscRestoresThenCancels) {
  freshScreen();
  DialogDef def = fileNameDef();
  drawDialog(def);
  keys({'x', kEsc, kEsc});
  runDialog(def);
  EXPECT_EQ("*.tif", def.items[1].valueText);
  EXPECT_EQ(27, def.exitKey);
  EXPECT_EQ(3, def.currentItem);
}
