// The boxes of the output file checks: the " WARNING! " box of an existing
// file and the " File Error " box of a name that cannot be opened.
#include "files/filenamedialog.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "core/state.h"
#include "files/filenames.h"
#include "platform/console/console.h"
#include "platform/os/system.h"
#include "ui/keyreader.h"
#include "ui/screen.h"
#include "ui/windows.h"

namespace {

// The three output files, by item number of the output options dialog.
struct OutputSlot {
  std::string* name;  // the stored name
  bool* open;         // the open flag
  std::FILE** file;   // the text file; nullptr for the TIFF file, created empty here
};

bool slotFor(OutputFiles& files, int item, OutputSlot* slot) {
  switch (item) {
    case outputSummary: *slot = {&files.summaryFileName, &files.summaryFileOpen, &files.summaryFile}; return true;
    case outputObjects: *slot = {&files.objectFileName, &files.objectFileOpen, &files.objectFile}; return true;
    case outputTiff: *slot = {&files.tiffFileName, &files.tiffFileCreated, nullptr}; return true;
    default: return false;
  }
}

void closeSlot(const OutputFiles& files, const OutputSlot& slot) {
  if (slot.file != nullptr && *slot.file != nullptr) {
    // the summary and per-object names may share one stream; it is closed
    // once, when the last name lets go of it
    std::FILE* other = slot.file == &files.summaryFile ? files.objectFile : files.summaryFile;
    std::FILE* file = *slot.file;
    *slot.file = nullptr;
    errno = 0;
    // what is still buffered is lost when the close fails: that is fatal
    if (other != file && std::fclose(file) != 0) runtimeError(errno != 0 ? errno : EIO, "closing " + *slot.name);
  }
  *slot.open = false;
}

// The box manner of the notices: framed in 04h, the beep, lines through the
// console output, the " OK " box answering the dialog's exitKey.
void messageBox(int x1, int y1, int x2, int y2, const std::string& title, const std::string* lines, int lineCount,
                bool lastWithoutEnd, int okColumn, int okRow, uint8_t& exitKey) {
  openWindow(x1, y1, x2, y2, title, true, 0x04, 0x04);
  beep();
  for (int i = 0; i < lineCount; ++i) {
    if (lastWithoutEnd && i == lineCount - 1) {
      consoleWrite(lines[i]);
    } else {
      consoleWriteLine(lines[i]);
    }
  }
  bool done = false;
  exitKey = dialogMoves;
  okBox(done, okColumn, okRow, 0x70, exitKey);
  closeWindow();
}

// Interior widths of the boxes, less the leading blanks and one cell, so
// that a line never reaches the right border (the console would wrap).
constexpr std::size_t appendBoxRoom = 41 - 1 - 1;
constexpr std::size_t tiffBoxRoom = 39 - 2 - 1;

bool askAppend(int item, const std::string& path, uint8_t& exitKey) {
  const std::string lines[] = {"", " " + pathInCells(path, appendBoxRoom), " already exists.  Enter", "",
                               "   <RETURN> to append, or", "   <ESCAPE> to enter a new name: "};
  messageBox(22, 3 * item - 2, 64, 3 * item + 6, " WARNING! ", lines, 6, true, 19, 7, exitKey);
  return exitKey == dialogAccepted;
}

void refuseTiff(const std::string& path, uint8_t& exitKey) {
  const std::string lines[] = {"", "  " + pathInCells(path, tiffBoxRoom), "       already exists.  You must",
                               "       enter a new file name."};
  messageBox(20, 13, 60, 20, " WARNING! ", lines, 4, false, 20, 6, exitKey);
}

void fileError(int error, uint8_t& exitKey) {
  std::string lines[3];
  int count = 0;
  lines[count++] = " File Error " + std::to_string(error);
  if (error == ENOENT) lines[count++] = " Illegal File Name.";
  lines[count++] = " Enter a different File Name.";
  messageBox(22, 19, 58, 24, " File Error ", lines, count, false, 20, 4, exitKey);
}

// Takes path for slot: an existing file is opened for appending; a new one
// is only tried (made and removed at once), so that a name typed on the way
// to another leaves no empty file behind: the analysis creates it when it
// starts writing (its header line first). 0 or errno.
int openSlot(const OutputSlot& slot, const std::string& path, bool append) {
  errno = 0;
  // "x": a file that appeared since the check is never truncated
  std::FILE* file = std::fopen(path.c_str(), append ? "ab" : "wbx");
  if (file == nullptr) return errno != 0 ? errno : EIO;
  if (append && slot.file != nullptr) {
    *slot.file = file;
  } else {
    std::fclose(file);
    if (!append) std::remove(path.c_str());
  }
  *slot.open = true;
  return 0;
}

}  // namespace

void checkOutputFile(OutputFiles& files, DialogDef& def, int item, uint8_t& exitKey) {
  OutputSlot slot;
  if (!slotFor(files, item, &slot)) return;
  std::string& text = def.items[item].valueText;
  if (text.empty() || text == *slot.name) {
    // emptying the field lets go of its file and its name, so that nothing
    // is later written to a file that is closed
    if (text.empty()) {
      closeSlot(files, slot);
      slot.name->clear();
    }
    return;
  }
  closeSlot(files, slot);
  text = outputPath(text);
  if (fileExists(text)) {
    if (item == outputTiff) {
      refuseTiff(text, exitKey);
      text.clear();
    } else if (!askAppend(item, text, exitKey)) {
      text.clear();
      exitKey = keyEscape;
    } else if (int error = openSlot(slot, text, true); error != 0) {
      // a read-only file or a directory: told as a file that cannot be made
      fileError(error, exitKey);
      text.clear();
    }
  } else if (int error = openSlot(slot, text, false); error != 0) {
    fileError(error, exitKey);
    text.clear();
  }
  *slot.name = text;
}

static void checkPatternField(DialogDef& def, int item, uint8_t&) { normalisePattern(def.items[item].valueText); }

// the record the installed check fills
static OutputFiles* checkedFiles = nullptr;

static void checkOutputField(DialogDef& def, int item, uint8_t& exitKey) {
  if (checkedFiles != nullptr) checkOutputFile(*checkedFiles, def, item, exitKey);
}

void installFileNameChecks(OutputFiles& files) {
  checkedFiles = &files;
  outputFileCheck = checkOutputField;
  filePatternCheck = checkPatternField;
}
