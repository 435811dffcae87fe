#include "analysis/analysisdialog.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string>

#include "report/reports.h"
#include "core/numbers.h"
#include "core/state.h"
#include "platform/os/system.h"
#include "ui/windows.h"

DialogDef analysisInfoDef = {
    .title = " Analysis Information ",
    .x1 = 8, .y1 = 3, .x2 = 68, .y2 = 16,
    .currentItem = 1,
    .itemCount = 5,
    .header = "Enter Specifications for Image Measurements:", .headerX = 5, .headerY = 1,
    .items = {{
        {},
        {.label = "Pause between images until key pressed:", .valueText = "OFF", .kind = kindToggle,
         .labelX = 2, .labelY = 3, .fieldX = 42, .fieldY = 3, .fieldWidth = 3},
        // the value field falls into the ten blanks; 0xFD is the superscript two
        {.label = "Ignore objects smaller than          cm\xFD", .valueText = "", .kind = kindReal,
         .labelX = 2, .labelY = 5, .fieldX = 30, .fieldY = 5, .fieldWidth = 8,
         .note = "Objects of this area or less are not counted"},
        {.label = "Ignore objects with length/width ratio less than", .valueText = "", .kind = kindReal,
         .labelX = 2, .labelY = 7, .fieldX = 51, .fieldY = 7, .fieldWidth = 6,
         .note = "Objects shorter than this many widths are not counted"},
        {.label = "Output Options...", .valueText = "Output Options...", .kind = kindButton,
         .labelX = 2, .labelY = 9, .fieldX = 2, .fieldY = 9, .fieldWidth = 17},
        {.label = " OK ", .valueText = " OK ", .kind = kindPlain,
         .labelX = 2, .labelY = 11, .fieldX = 2, .fieldY = 11, .fieldWidth = 4},
    }},
};

DialogDef outputOptionsDef = {
    .title = " Output Options ",
    .x1 = 18, .y1 = 2, .x2 = 73, .y2 = 25,
    .currentItem = 1,
    .itemCount = 9,
    .header = "Enter your Output Preferences:", .headerX = 5, .headerY = 1,
    .items = {{
        {},
        {.label = "File Name for Image Data Summary:", .valueText = "", .kind = kindOutputFile,
         .labelX = 2, .labelY = 3, .fieldX = 2, .fieldY = 4, .fieldWidth = 50},
        {.label = "File Name for Data on Individual Objects:", .valueText = "", .kind = kindOutputFile,
         .labelX = 2, .labelY = 6, .fieldX = 2, .fieldY = 7, .fieldWidth = 50},
        {.label = "Output Position of Individual Objects:", .valueText = "ON", .kind = kindToggle,
         .labelX = 5, .labelY = 8, .fieldX = 44, .fieldY = 8, .fieldWidth = 3},
        {.label = "Output Slope of Individual Objects:", .valueText = "ON", .kind = kindToggle,
         .labelX = 5, .labelY = 9, .fieldX = 41, .fieldY = 9, .fieldWidth = 3},
        {.label = "File Name for Binary Tiff File Output:", .valueText = "", .kind = kindOutputFile,
         .labelX = 2, .labelY = 11, .fieldX = 2, .fieldY = 12, .fieldWidth = 50},
        {.label = "Per-Object CSV File (with the root traits):", .valueText = "", .kind = kindText,
         .labelX = 2, .labelY = 14, .fieldX = 2, .fieldY = 15, .fieldWidth = 50},
        {.label = "Per-Image CSV File:", .valueText = "", .kind = kindText,
         .labelX = 2, .labelY = 16, .fieldX = 2, .fieldY = 17, .fieldWidth = 50},
        {.label = "Folder for Overlay Pictures (PNG):", .valueText = "", .kind = kindText,
         .labelX = 2, .labelY = 18, .fieldX = 2, .fieldY = 19, .fieldWidth = 50},
        {.label = " OK ", .valueText = " OK ", .kind = kindPlain,
         .labelX = 2, .labelY = 21, .fieldX = 2, .fieldY = 21, .fieldWidth = 4},
    }},
};

namespace {

// item numbers, which are also the indices of the value stores; the two
// dialogs are open together, so their stored items do not overlap
enum : int {
  itemPause = 1, itemMinArea = 2, itemMinRatio = 3,  // Analysis Information
  itemSummary = 1, itemObjects = 2, itemPosition = 3, itemSlope = 4, itemTiff = 5,  // Output Options
  itemCsv = 6, itemImagesCsv = 7, itemOverlay = 8,
};

// A real as its field first shows it: w decimals in w + 8 columns, the
// leading blanks removed, cut to w characters (0.01 in 8 columns shows as
// 0.010000). to_chars ignores the locale, so the point stays a point.
std::string realFieldText(double x, int w) {
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, w);
  std::string text = result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0");
  return text.substr(0, std::size_t(w));
}

void setToggle(DialogDef& def, int item, bool on) {
  dialogWords[item] = on ? 1 : 0;
  dialogToggles[item] = {uint8_t(dialogWords[item] & 0xFF), {"OFF", "ON"}};
  def.items[item].valueText = dialogToggles[item].stateText[dialogToggles[item].state];
}

bool toggleOn(int item) { return dialogToggles[item].state == 1; }

void fillStores(const OutputFiles& files) {
  const Settings& s = app.settings;
  setToggle(analysisInfoDef, itemPause, s.pauseBetweenImages);
  setToggle(outputOptionsDef, itemPosition, s.positionColumns);
  setToggle(outputOptionsDef, itemSlope, s.slopeColumns);
  dialogReals[itemMinArea] = s.minObjectArea;
  dialogReals[itemMinRatio] = s.minLengthWidthRatio;
  for (int item : {itemMinArea, itemMinRatio}) {
    DialogItem& field = analysisInfoDef.items[item];
    field.valueText = realFieldText(dialogReals[item], field.fieldWidth);
  }
  outputOptionsDef.items[itemSummary].valueText = files.summaryFileName;
  outputOptionsDef.items[itemObjects].valueText = files.objectFileName;
  outputOptionsDef.items[itemTiff].valueText = files.tiffFileName;
  outputOptionsDef.items[itemCsv].valueText = files.csvFileName;
  outputOptionsDef.items[itemImagesCsv].valueText = files.imagesCsvFileName;
  outputOptionsDef.items[itemOverlay].valueText = files.overlayDir;
}

// The button's action: Output Options, run once. Esc there keeps the
// column settings it opened with (the file fields have done what they did).
void runOutputOptions(const OutputFiles& files) {
  const bool position = toggleOn(itemPosition), slope = toggleOn(itemSlope);
  const std::string tiffBefore = files.tiffFileName;
  outputOptionsDef.currentItem = 1;
  outputOptionsDef.done = false;
  drawDialog(outputOptionsDef);
  runDialog(outputOptionsDef);
  closeWindow();
  if (outputOptionsDef.exitKey == keyEscape) {
    setToggle(outputOptionsDef, itemPosition, position);
    setToggle(outputOptionsDef, itemSlope, slope);
  }
  // a batch writes the binary TIFF of its first image only
  if (files.tiffFileCreated && !files.tiffFileName.empty() && files.tiffFileName != tiffBefore && app.fileCount > 1)
    showNotice(noticeTiffBatch, 1, 1);
}

// Takes a real from its field's text, the value as the user saw it.
void takeReal(int item, double* setting) {
  double value = dialogReals[item];
  if (parseReal(analysisInfoDef.items[item].valueText, &value)) dialogReals[item] = value;
  *setting = dialogReals[item];
}

void closeOutput(std::FILE*& file, const std::string& what) {
  if (file == nullptr) return;
  flushOrDie(file, what);
  errno = 0;
  const int status = std::fclose(file);
  file = nullptr;
  if (status != 0) runtimeError(errno != 0 ? errno : EIO, what);
}

// The per-object name was moved off a shared file: the summary keeps its
// name, so its lines go on into that file, appended after what it holds.
void reopenSummaryFile(OutputFiles& files) {
  errno = 0;
  files.summaryFile = std::fopen(files.summaryFileName.c_str(), "ab");
  if (files.summaryFile == nullptr) runtimeError(errno != 0 ? errno : EIO, "summary file " + files.summaryFileName);
}

// A per-object file named new in the dialog is created now that the
// analysis starts writing it (its header line first).
void openObjectFile(OutputFiles& files) {
  errno = 0;
  files.objectFile = std::fopen(files.objectFileName.c_str(), "ab");
  if (files.objectFile == nullptr) runtimeError(errno != 0 ? errno : EIO, "per-object file " + files.objectFileName);
}

// The names of the output files when the dialog opened, and whether they
// were open then.
struct OutputsBefore {
  std::string summaryName, objectName;
  bool summaryOpen = false, objectOpen = false;
};

// The files after an accepted run: cleared names closed, the shared file,
// the header lines of the files named since the last accepted run.
void settleOutputFiles(OutputFiles& files, const OutputsBefore& before) {
  if (before.summaryOpen && files.summaryFileName.empty()) {
    closeOutput(files.summaryFile, "summary file " + before.summaryName);
    files.summaryFileOpen = false;
  }
  if (before.objectOpen && files.objectFileName.empty()) {
    closeOutput(files.objectFile, "per-object file " + before.objectName);
    files.objectFileOpen = false;
  }
  if (files.objectFileOpen && files.objectFile == nullptr) openObjectFile(files);
  // Computed at every acceptance, not only after a change of names: a
  // shared file kept from the last run must not send summary lines to the
  // summary file that was closed when the names became equal. The summary
  // stays wanted (summaryFileOpen); its lines go into the per-object file.
  files.sharedOutputFile = !files.summaryFileName.empty() && files.summaryFileName == files.objectFileName;
  if (files.sharedOutputFile) closeOutput(files.summaryFile, "summary file " + files.summaryFileName);
  if (!files.sharedOutputFile && files.summaryFileOpen && files.summaryFile == nullptr) reopenSummaryFile(files);
  if (files.summaryFileOpen && !files.sharedOutputFile && files.summaryFile != nullptr &&
      files.summaryFileName != files.headedSummaryName)
    writeSummaryHeader(files);
  if (files.objectFileOpen && files.objectFile != nullptr && files.objectFileName != files.headedObjectName)
    writeObjectHeader(files);
  files.headedSummaryName = files.summaryFileName;
  files.headedObjectName = files.objectFileName;
}

}  // namespace

void analysisInformationDialog(OutputFiles& files) {
  files.summaryFileOpen = !files.summaryFileName.empty();
  files.objectFileOpen = !files.objectFileName.empty();
  files.tiffOutput = false;
  const OutputsBefore before = {files.summaryFileName, files.objectFileName, files.summaryFileOpen,
                                files.objectFileOpen};

  fillStores(files);
  analysisInfoDef.currentItem = 1;
  analysisInfoDef.done = false;
  drawDialog(analysisInfoDef);
  runDialog(analysisInfoDef);
  while (analysisInfoDef.currentItem < analysisInfoDef.itemCount) {
    runOutputOptions(files);
    runDialog(analysisInfoDef);  // the focus moves past the button
  }
  closeWindow();

  if (analysisInfoDef.exitKey == keyEscape) {
    app.analysisAccepted = false;
    return;
  }
  app.analysisAccepted = true;
  Settings& s = app.settings;
  s.pauseBetweenImages = toggleOn(itemPause);
  s.positionColumns = toggleOn(itemPosition);
  s.slopeColumns = toggleOn(itemSlope);
  takeReal(itemMinArea, &s.minObjectArea);
  takeReal(itemMinRatio, &s.minLengthWidthRatio);
  // the name is kept only while its file has been created; an analysis
  // clears the name when it has written the TIFF
  files.tiffOutput = files.tiffFileCreated && !files.tiffFileName.empty();
  files.csvFileName = outputOptionsDef.items[itemCsv].valueText;
  files.imagesCsvFileName = outputOptionsDef.items[itemImagesCsv].valueText;
  files.overlayDir = outputOptionsDef.items[itemOverlay].valueText;
  settleOutputFiles(files, before);
}
