#include "files/filedialog.h"

#include <algorithm>
#include <string>
#include <vector>

#include "files/filenames.h"
#include "platform/console/console.h"
#include "platform/os/system.h"
#include "ui/keyreader.h"
#include "ui/screen.h"
#include "ui/windows.h"

uint8_t sortMode = sortByName;

DialogDef fileNameDialog = {
    .title = " Image File Name(s) ",
    .x1 = 9, .y1 = 16, .x2 = 72, .y2 = 24,
    .currentItem = 1,
    .itemCount = 3,
    .header = "Enter the File Name, or Select via the Browser", .headerX = 2, .headerY = 1,
    .items = {{
        {},
        {.label = "Image File Name (Wildcards OK):", .valueText = "*.tif", .kind = kindFilePattern,
         .labelX = 2, .labelY = 3, .fieldX = 2, .fieldY = 4, .fieldWidth = 60},
        {.label = " Browse.. ", .valueText = " Browse...", .kind = kindButton,
         .labelX = 2, .labelY = 6, .fieldX = 2, .fieldY = 6, .fieldWidth = 10},
        {.label = " OK ", .valueText = " OK ", .kind = kindPlain,
         .labelX = 40, .labelY = 6, .fieldX = 40, .fieldY = 6, .fieldWidth = 4},
    }},
};

namespace {

constexpr int patternItem = 1;
constexpr int browseItem = 2;

// Marked entries, at most maxFileEntries.
int selectionCount = 0;

// ---- the browser window's layout ---------------------------------------------

// The browser window and, inside its interior, the list area: 11 rows of 21
// cells at interior columns 2 to 22, rows 3 to 13.
constexpr int browseX1 = 35, browseY1 = 3, browseX2 = 79, browseY2 = 18;
constexpr int listX1 = browseX1 + 2, listY1 = browseY1 + 3, listX2 = listX1 + 20, listY2 = listY1 + 10;
constexpr int pageRows = 11;
constexpr int lineCells = 21;
constexpr int patternLineRoom = browseX2 - browseX1 - 1 - 1;  // interior columns 2 to the border
constexpr uint8_t cutMark = 0xAF;    // » after a cut name or extension
constexpr uint8_t selectedMark = 0x10;  // ► before a marked entry

// The help box beside the list, in code page 437 box lines.
const char* const helpBox[] = {
    "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF",
    "\xB3 N : Name sort   \xB3",
    "\xB3 D : Date sort   \xB3",
    "\xB3 S : Size sort   \xB3",
    "\xB3 \xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4 \xB3",
    "\xB3 <Enter>: accept \xB3",
    "\xB3   or change dir \xB3",
    "\xB3 <ESC>: quit     \xB3",
    "\xB3 <space>: select \xB3",
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9",
};

// text in width cells, the last one a blank, or » when text is cut
std::string fitted(const std::string& text, std::size_t width) {
  if (text.size() < width) return text + std::string(width - text.size(), ' ');
  return text.substr(0, width - 1) + char(cutMark);
}

bool isDirectoryEntry(const FileEntry& entry) { return (entry.attributes & attrDirectory) != 0; }
bool isSelected(const FileEntry& entry) { return (entry.attributes & selectMark) != 0; }

char lowerChar(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool nameBefore(const FileEntry& a, const FileEntry& b) {
  const std::string& x = a.name;
  const std::string& y = b.name;
  for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
    unsigned char cx = lowerChar(x[i]), cy = lowerChar(y[i]);
    if (cx != cy) return cx < cy;
  }
  if (x.size() != y.size()) return x.size() < y.size();
  return x < y;
}

// The order of sortMode, strict and total.
bool entryBefore(const FileEntry& a, const FileEntry& b) {
  if (sortMode == sortByDate && a.mtime != b.mtime) return a.mtime > b.mtime;
  if (sortMode == sortBySize && a.size != b.size) return a.size < b.size;
  return nameBefore(a, b);
}

// Keeps the first `limit` entries in sortMode order of all that are offered:
// a max-heap of the kept ones, whose top is the first to give way.
struct FirstEntries {
  explicit FirstEntries(std::size_t most) : limit(most) {}
  std::size_t limit;
  std::vector<FileEntry> kept;
  uint64_t offered = 0;
  void offer(FileEntry entry) {
    ++offered;
    if (limit == 0) return;
    if (kept.size() < limit) {
      kept.push_back(std::move(entry));
      if (kept.size() == limit) std::make_heap(kept.begin(), kept.end(), entryBefore);
      return;
    }
    if (!entryBefore(entry, kept.front())) return;
    std::pop_heap(kept.begin(), kept.end(), entryBefore);
    kept.back() = std::move(entry);
    std::push_heap(kept.begin(), kept.end(), entryBefore);
  }
};

FileEntry entryOf(const DirectoryEntry& found) {
  FileEntry entry;
  entry.name = found.name;
  entry.size = found.isDirectory ? 0 : found.size;
  entry.mtime = found.mtime;
  entry.attributes = found.isDirectory ? attrDirectory : 0;
  return entry;
}

// The box that tells that a list was cut at its limit.
void tooManyFiles(uint64_t matched, std::size_t taken) {
  openWindow(17, 10, 64, 15, " Too Many Files ", true, 0x04, 0x04);
  beep();
  consoleWriteLine(" " + std::to_string(matched) + " files match the pattern, but only");
  consoleWriteLine(" the first " + std::to_string(taken) + " of them are taken.");
  bool done = false;
  uint8_t exitKey = dialogMoves;
  okBox(done, 18, 4, 0x70, exitKey);
  closeWindow();
}

// The directory that could not be entered again: the list may not be the
// directory's.
void directoryError(const std::string& dir, int error) {
  openWindow(17, 10, 64, 16, " Directory Error ", true, 0x04, 0x04);
  beep();
  consoleWriteLine(" Could not change back to the directory");
  consoleWriteLine(" " + pathInCells(dir.empty() ? std::string("(removed)") : dir, 44));
  consoleWriteLine(" File Error " + std::to_string(error));
  bool done = false;
  uint8_t exitKey = dialogMoves;
  okBox(done, 18, 5, 0x70, exitKey);
  closeWindow();
}

// ---- the browser's page ------------------------------------------------------------

// Page state of the browser: c the current entry (1-based), r its row.
struct Page {
  int c = 1;
  int r = 1;
  int top() const { return c - r + 1; }
};

void drawEntry(int entry, int row, uint8_t attr) {
  std::string line = entry >= 1 && entry <= int(app.fileCount) ? formatFileLine(app.fileList[entry - 1]) : "";
  line.resize(lineCells, ' ');
  writeText(1, row, line, attr);
}

void drawPage(int top) {
  for (int row = 1; row <= pageRows; ++row) drawEntry(top + row - 1, row, 0x20);
}

void drawPatternLine(const std::string& pattern) {
  fillCells(2, 2, patternLineRoom, ' ', 0x0F);
  writeText(2, 2, pathInCells(pattern + ":", patternLineRoom), 0x0F);
}

void listWindow() { setWindow(listX1, listY1, listX2, listY2); }
void browserInterior() { setWindow(browseX1 + 1, browseY1 + 1, browseX2 - 1, browseY2 - 1); }

// The browser's bottom line (interior row 14, below the list): the whole
// name of the highlighted entry, which the list's 8.3 columns may cut.
constexpr int nameLineRow = browseY2 - browseY1 - 1;
void drawNameLine(const Page& page) {
  browserInterior();
  fillCells(2, nameLineRow, patternLineRoom, ' ', 0x0F);
  if (page.c >= 1 && page.c <= int(app.fileCount))
    writeText(2, nameLineRow, pathInCells(app.fileList[std::size_t(page.c - 1)].name, patternLineRoom), 0x0F);
  listWindow();
}

// After a sort the highlight stays on the entry it was on, on the same row
// when the list allows.
void sortKeepingEntry(Page& page) {
  const std::string name = page.c >= 1 && page.c <= int(app.fileCount) ? app.fileList[std::size_t(page.c - 1)].name : "";
  sortFileList();
  int at = 1;
  for (uint32_t i = 0; i < app.fileCount; ++i)
    if (app.fileList[i].name == name) at = int(i) + 1;
  const int row = std::min(page.r, at);
  page.c = at;
  page.r = row;
  drawPage(page.top());
}

// The list read again from entry 1.
void relist(const std::string& pattern, Page* page) {
  freeFileList();
  browserInterior();
  buildFileList(pattern);
  sortFileList();
  listWindow();
  drawPage(1);
  *page = Page();
}

void toggleMark(const Page& page) {
  if (app.fileCount == 0) {
    beep();
    return;
  }
  FileEntry& entry = app.fileList[page.c - 1];
  if (isDirectoryEntry(entry)) {
    beep();
  } else if (isSelected(entry)) {
    entry.attributes &= uint8_t(~selectMark);
    --selectionCount;
  } else if (selectionCount < maxFileEntries) {
    entry.attributes |= selectMark;
    ++selectionCount;
  } else {
    beep();
  }
}

// Enters the directory of the current entry; false when it cannot be.
bool enterDirectory(std::string& pattern, const FileEntry& entry) {
  std::string dir, name, ext;
  splitPath(pattern, &dir, &name, &ext);
  const std::string target = entry.name == ".." ? expandPath(dir + "../") : dir + entry.name + "/";
  int error = 0;
  if (!changeDirectory(target, &error)) return false;
  pattern = target + name + ext;
  return true;
}

void moveKey(uint8_t key, Page& page) {
  const int count = int(app.fileCount);
  const bool atFirst = page.c <= 1, atLast = page.c >= count;
  switch (key) {
    case keyPrevious:
      if (atFirst) { beep(); return; }
      if (page.r > 1) {
        --page.r;
      } else {
        drawPage(page.top() - 1);  // the list scrolls down one row
      }
      --page.c;
      return;
    case keyNext:
      if (atLast) { beep(); return; }
      if (page.r < pageRows) {
        ++page.r;
      } else {
        drawPage(page.top() + 1);  // the list scrolls up one row
      }
      ++page.c;
      return;
    case keyPageUp:
      if (atFirst) { beep(); return; }
      if (page.r > 1) {
        page.c = page.top();
      } else if (page.c > pageRows) {
        page.c -= pageRows - 1;  // the old top entry becomes the bottom row
        drawPage(page.c);
      } else {
        page.c = 1;
        drawPage(1);
      }
      page.r = 1;
      return;
    case keyPageDown:
      if (atLast) { beep(); return; }
      if (count < pageRows) {
        page.c = count;
        page.r = count;
      } else if (page.r < pageRows) {
        const int top = page.top();
        page.c = std::min(count, page.c + pageRows - page.r);
        page.r = page.c - top + 1;
      } else {
        if (page.c + pageRows <= count) {
          drawPage(page.c);  // the old bottom entry becomes the top row
          page.c += pageRows - 1;
        } else {
          drawPage(count - pageRows + 1);
          page.c = count;
        }
        page.r = pageRows;
      }
      return;
    case keyHome:
      if (atFirst) { beep(); return; }
      if (page.top() != 1) drawPage(1);
      page.c = 1;
      page.r = 1;
      return;
    case keyEnd:
      if (atLast) { beep(); return; }
      if (count - page.top() + 1 > pageRows) {
        drawPage(std::max(1, count - pageRows + 1));
        page.r = std::min(pageRows, count);
      } else {
        page.r = count - page.top() + 1;
      }
      page.c = count;
      return;
    default:
      return;
  }
}

}  // namespace

// ---- the list ------------------------------------------------------------------------

std::string formatFileLine(const FileEntry& entry) {
  std::string line = isSelected(entry) ? std::string(1, char(selectedMark)) + " " : "  ";
  // the extension starts at the last "."; a leading one (".." or a hidden
  // name) belongs to the name
  std::size_t dot = entry.name.rfind('.');
  std::string base = entry.name, ext;
  if (dot != std::string::npos && dot != 0 && entry.name != "..") {
    base = entry.name.substr(0, dot);
    ext = entry.name.substr(dot + 1);
  }
  line += fitted(base, 9);
  line += fitted(ext, 4);
  if (isDirectoryEntry(entry)) {
    line += "<DIR> ";
  } else {
    // kilobytes rounded up, in 4 digits; beyond them the next unit
    const char units[] = {'k', 'M', 'G', 'T', 'P'};
    uint64_t amount = entry.size / 1024 + (entry.size % 1024 != 0);
    int unit = 0;
    while (amount > 9999 && unit < 4) {
      amount = amount / 1024 + (amount % 1024 != 0);
      ++unit;
    }
    std::string digits = std::to_string(amount);
    line += std::string(digits.size() < 4 ? 4 - digits.size() : 0, ' ') + digits + units[unit];
  }
  return line.substr(0, 20);
}

bool buildFileList(const std::string& pattern, bool withDirectories) {
  app.fileList.clear();
  app.fileCount = 0;
  selectionCount = 0;
  std::string dir, name, ext;
  splitPath(pattern, &dir, &name, &ext);
  const std::string wanted = name + ext;
  int error = 0;
  FirstEntries dirs{withDirectories ? std::size_t(maxFileEntries) : 0};
  if (withDirectories) {
    scanDirectory(dir, [&](const DirectoryEntry& found) {
      if (found.isDirectory && found.name != ".") dirs.offer(entryOf(found));
      return true;
    }, &error);
  }
  FirstEntries files{std::size_t(maxFileEntries) - dirs.kept.size()};
  bool readable = scanDirectory(dir, [&](const DirectoryEntry& found) {
    if (found.isFile && matchesPattern(wanted, found.name)) files.offer(entryOf(found));
    return true;
  }, &error);
  const bool cut = files.offered > files.kept.size() || dirs.offered > dirs.kept.size();
  const std::size_t filesTaken = files.kept.size();
  app.fileList = std::move(dirs.kept);
  for (FileEntry& entry : files.kept) app.fileList.push_back(std::move(entry));
  app.fileCount = uint32_t(app.fileList.size());
  if (cut) tooManyFiles(files.offered, filesTaken);
  return readable;
}

void sortFileList() {
  const std::size_t count = std::min<std::size_t>(app.fileCount, app.fileList.size());
  std::sort(app.fileList.begin(), app.fileList.begin() + std::ptrdiff_t(count), entryBefore);
}

void freeFileList() {
  app.fileList.clear();
  app.fileCount = 0;
  app.fileIndex = 0;
  selectionCount = 0;
}

void keepSelected(const std::string& pattern) {
  std::vector<FileEntry> kept;
  for (uint32_t i = 0; i < app.fileCount && i < app.fileList.size(); ++i) {
    if (isSelected(app.fileList[i])) kept.push_back(std::move(app.fileList[i]));
  }
  app.fileList = std::move(kept);
  app.fileCount = uint32_t(app.fileList.size());
  if (app.fileCount == 0) return;
  std::string dir, name, ext;
  splitPath(pattern, &dir, &name, &ext);
  std::string shown = dir;
  for (uint32_t i = 0; i < app.fileCount && shown.size() <= 60; ++i) shown += (i > 0 ? ";" : "") + app.fileList[i].name;
  shown.resize(std::min<std::size_t>(shown.size(), 60));
  const DialogItem& field = fileNameDialog.items[patternItem];
  writeText(field.fieldX, field.fieldY, shown, 0x20);
  fillCells(field.fieldX + int(shown.size()), field.fieldY, field.fieldWidth - int(shown.size()), ' ', 0x20);
  app.fileIndex = 1;
}

// ---- the browser ------------------------------------------------------------------------

bool browseFiles(std::string& pattern) {
  listWindow();
  Page page;
  drawPage(1);
  for (;;) {
    drawEntry(page.c, page.r, 0x70);
    drawNameLine(page);
    gotoXY(1, page.r);
    uint8_t key = getKey();
    if (key >= 'a' && key <= 'z') key = uint8_t(key - 'a' + 'A');
    if (key == keyQuit) {
      browserInterior();  // the window stack closes from its top window's interior
      exitProgram();
    }
    drawEntry(page.c, page.r, 0x20);
    switch (key) {
      case keyPrevious:
      case keyNext:
      case keyPageUp:
      case keyPageDown:
      case keyHome:
      case keyEnd:
        if (app.fileCount == 0) beep(); else moveKey(key, page);
        break;
      case ' ':
      case keyLeft:
      case keyRight:
        toggleMark(page);
        break;
      case keyEnter:
        if (app.fileCount == 0 || !isDirectoryEntry(app.fileList[page.c - 1])) {
          browserInterior();
          return true;
        }
        if (!enterDirectory(pattern, app.fileList[page.c - 1])) {
          beep();
          break;
        }
        browserInterior();
        drawPatternLine(pattern);
        relist(pattern, &page);
        break;
      case keyEscape:
        for (FileEntry& entry : app.fileList) entry.attributes &= uint8_t(~selectMark);
        selectionCount = 0;
        browserInterior();
        return false;
      case 'N':
      case 'D':
      case 'T':
      case 'S':
        sortMode = key == 'N' ? sortByName : key == 'S' ? sortBySize : sortByDate;
        sortKeepingEntry(page);
        break;
      case keyNone:
        break;  // it has beeped
      default:
        beep();
        break;
    }
  }
}

// ---- the File step -------------------------------------------------------------------------

namespace {

// Opens the browser on the pattern's directory and runs it; the marked files
// stay in the list (fileIndex 1), or none. Esc leaves the pattern and the
// current directory as they were before the browser (false).
bool runBrowser(std::string& pattern) {
  const std::string patternBefore = pattern, directoryBefore = currentDirectory();
  openWindow(browseX1, browseY1, browseX2, browseY2, " Browse ", true, 0x20, 0x0F);
  std::string dir, name, ext;
  splitPath(pattern, &dir, &name, &ext);
  const std::string current = currentDirectory();
  int error = 0;
  if (dir != current && !changeDirectory(dir, &error)) {
    // the directory cannot be entered: stay in (or go back to) the current one
    if (!changeDirectory(current, &error)) directoryError(current, error);
  }
  pattern = dir + name + ext;
  drawPatternLine(pattern);
  for (int row = 0; row < 10; ++row) writeText(24, 3 + row, helpBox[row], 0x0F);
  buildFileList(pattern);
  sortFileList();
  const bool accepted = browseFiles(pattern);
  closeWindow();
  keepSelected(pattern);
  if (accepted) return true;
  if (directoryBefore != currentDirectory() && !changeDirectory(directoryBefore, &error))
    directoryError(directoryBefore, error);
  pattern = patternBefore;
  return false;
}

// Every regular file that matches the pattern, in sortMode order.
void takeAllMatching(const std::string& pattern) {
  buildFileList(pattern, false);
  for (uint32_t i = 0; i < app.fileCount; ++i) app.fileList[i].attributes |= selectMark;
  selectionCount = int(app.fileCount);
  sortFileList();
  keepSelected(pattern);
}

}  // namespace

void chooseImageFiles() {
  if (app.fileCount > 0 && app.fileIndex >= 1 && app.fileIndex < app.fileCount && app.fileIndex <= app.fileList.size()) {
    app.fileList[app.fileIndex - 1].name.clear();  // the file just analysed
    ++app.fileIndex;
    return;
  }
  freeFileList();
  DialogDef& def = fileNameDialog;
  std::string& pattern = def.items[patternItem].valueText;
  def.currentItem = 1;
  // the pattern follows the current directory
  std::string dir, name, ext;
  splitPath(pattern, &dir, &name, &ext);
  app.fileListDir = currentDirectory();
  if (dir != app.fileListDir) pattern = app.fileListDir + name + ext;
  drawDialog(def);
  // the pattern the list was made from: a list made from another one (the
  // pattern was typed again after browsing) is made again
  std::string listPattern;
  do {
    runDialog(def);
    if (app.fileIndex != 0 && pattern != listPattern) freeFileList();
    // Esc in the browser: back to the dialog as it was
    bool browserCancelled = false;
    if (def.currentItem == browseItem) {
      browserCancelled = !runBrowser(pattern);
      listPattern = pattern;
    }
    if (app.fileIndex == 0 && def.exitKey != keyEscape && !browserCancelled) {
      takeAllMatching(pattern);
      listPattern = pattern;
    }
  } while (def.currentItem != def.itemCount);
  if (def.exitKey == keyEscape) freeFileList();
  splitPath(pattern, &dir, &name, &ext);
  app.fileListDir = dir;
  closeWindow();
}
