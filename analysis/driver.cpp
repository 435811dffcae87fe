#include "analysis/driver.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include "core/state.h"
#include "binary/binaryops.h"
#include "image/linereader.h"
#include "image/tiffwriter.h"
#include "measure/tracking.h"
#include "platform/interrupts.h"
#include "platform/system.h"

// The object stack of the image being analysed: 513 records are about 50 KB,
// too large for the stack frame and needed by one image at a time.
static AnalysisRun run;
static uint32_t linesTracked = 0;

uint32_t lastAnalysisLines() { return linesTracked; }

static int tiffError = 0;
int lastTiffError() { return tiffError; }

// The binary TIFF of an image that was not finished goes: a file that
// exists only in part, or whose header promises rows it lacks, is worse
// than none. The driver removes only the file of this analysis (the output
// options refuse a name that exists).
static void dropTiffOutput() {
  if (app.tiffFile != nullptr) std::fclose(app.tiffFile);
  app.tiffFile = nullptr;
  removeRegularFile(app.tiffFileName);
  setFileInProgress(nullptr);
}

// The header is written (the writer creates the file), then the file is
// reopened for the rows, which are appended after it. From the creation on,
// an exit or a stop signal in the middle of the image removes the file.
static bool openTiffOutput() {
  setFileInProgress(app.tiffFileName.c_str());
  tiffError = writeTiffHeader();
  if (tiffError == 0) {
    errno = 0;
    app.tiffFile = std::fopen(app.tiffFileName.c_str(), "r+b");
    if (app.tiffFile == nullptr || std::fseek(app.tiffFile, 0, SEEK_END) != 0) tiffError = errno ? errno : EIO;
  }
  if (tiffError == 0) return true;
  dropTiffOutput();
  return false;
}

// The last row is written: a file cut short gets the height of the rows it
// holds (a file without any rows is no image and goes), then it is closed.
// false: it could not be finished and is gone (tiffError says why).
static bool finishTiffOutput(bool cut, uint32_t rows) {
  if (cut && rows == 0) {
    dropTiffOutput();
    return true;
  }
  if (cut) tiffError = shortenTiff(rows);
  errno = 0;
  if (tiffError == 0 && std::fflush(app.tiffFile) != 0) tiffError = errno ? errno : EIO;
  errno = 0;
  int failed = std::fclose(app.tiffFile);
  app.tiffFile = nullptr;
  if (failed != 0 && tiffError == 0) tiffError = errno ? errno : EIO;
  if (tiffError != 0) {
    dropTiffOutput();
    return false;
  }
  setFileInProgress(nullptr);
  return true;
}

// The caller acts on the verdict (an abandoned batch drops the rest of its
// file list); the driver only ends the pass.
static AnalysisOutcome abandon(LineVerdict verdict) {
  if (app.tiffOutput) dropTiffOutput();
  switch (verdict) {
    case lineAbandonBatch: return analysisBatchAbandoned;
    case lineQuit: return analysisQuit;
    default: return analysisAbandoned;
  }
}

// The pass stopped in a line: the object stack overflowed (the collision
// report has been raised) or a row of the binary TIFF could not be written.
// Nothing of the image is reported.
static AnalysisOutcome stopped() {
  if (app.tiffOutput) dropTiffOutput();
  return tiffError != 0 ? analysisTiffFailed : analysisStackFull;
}

// For one pass the driver takes the object hook: the tracker hands it every
// accepted object's measures, it writes the object's line into the
// per-object file and passes the measures on to the caller's hook (the CSV
// writer), which it puts back when the pass ends, however it ends.
class ObjectReporting {
 public:
  ObjectReporting() : callerHook(app.objectHook), callerUser(app.objectHookUser) {
    if (!app.objectFileOpen && callerHook == nullptr) return;  // nothing to report: no details measured
    app.objectHook = report;
    app.objectHookUser = this;
  }
  ~ObjectReporting() {
    app.objectHook = callerHook;
    app.objectHookUser = callerUser;
  }
  ObjectReporting(const ObjectReporting&) = delete;
  ObjectReporting& operator=(const ObjectReporting&) = delete;

 private:
  static void report(const ObjectMeasures& object, void* user) {
    const ObjectReporting& self = *static_cast<const ObjectReporting*>(user);
    writeObjectLine(object);
    if (self.callerHook != nullptr) self.callerHook(object, self.callerUser);
  }
  ObjectHook callerHook;
  void* callerUser;
};

namespace {

// One image's pass over its rows: what the hooks want and where the rows
// stand.
struct RowPass {
  const AnalysisHooks* hooks = nullptr;
  void* user = nullptr;
  const PassObserver* observer = nullptr;
  uint16_t* const* slot = nullptr;  // slot[1] to slot[6] of the line window
  uint32_t height = 0;
  bool grey = false;
  bool fusedThreshold = false;  // an 8-bit row is thresholded as it is read, in one sweep
  uint16_t lower = 0, upper = 0;
  // rowsRead counts the rows found; a row that cannot be read is not a line,
  // so the lines tracked and their numbers follow rowsRead, never the attempts.
  uint32_t rowsRead = 0;
  bool lineOk = true;     // false once a row could not be read before the height was reached
  uint32_t tiffRows = 0;  // rows written to the binary TIFF
};

bool readRow(RowPass& p, uint16_t* line) {
  if (!p.lineOk || p.rowsRead >= p.height) return false;  // never read past the height: data may follow
  const bool read = p.fusedThreshold ? readThresholdedLine(line, p.lower, p.upper) : readImageLine(line);
  if (!read) {
    p.lineOk = false;
    return false;
  }
  ++p.rowsRead;
  if (p.observer != nullptr && p.observer->rowRead != nullptr)
    p.observer->rowRead(p.observer->user, p.rowsRead, app.rowBytes);
  if (p.grey && !p.fusedThreshold) thresholdLine(line);
  return true;
}

LineVerdict pollBetweenRows(const RowPass& p) {
  if (p.hooks == nullptr || p.hooks->beforeRow == nullptr) return lineContinue;
  return p.hooks->beforeRow(p.user, run.currentLine + 1);
}

// Tracks slot 2 as the next line; false when the object stack overflowed
// or the binary TIFF could not take the row.
bool trackCurrent(RowPass& p) {
  ++run.currentLine;
  if (app.tiffOutput) {
    tiffError = writeTiffRow(p.slot[2]);
    if (tiffError != 0) return false;
    ++p.tiffRows;
  }
  trackLine(run, p.slot[1], p.slot[2]);
  if (run.stackFull) return false;
  ++linesTracked;
  if (p.hooks != nullptr && p.hooks->lineTracked != nullptr) p.hooks->lineTracked(p.user, run, p.slot[2]);
  if (p.observer != nullptr && p.observer->lineTracked != nullptr) p.observer->lineTracked(p.observer->user, run);
  // the tracked line becomes the previous line: exchanging the two buffers
  // leaves slot 1 with exactly the values a copy would give it (indices 0
  // and width + 1 are 0 in both), and slot 2 is filled anew before it is
  // tracked again
  std::swap(app.lineWindow[1], app.lineWindow[2]);
  return true;
}

// One step of the binary operation: slot 6 holds the incoming row; the
// result goes to slot 2, the rows move up by copying, slot 2 is tracked.
bool operationStep(RowPass& p) {
  applyBinaryOperation();
  copyLine(p.slot[3], p.slot[4]);
  copyLine(p.slot[4], p.slot[5]);
  copyLine(p.slot[5], p.slot[6]);
  return trackCurrent(p);
}

// The outcome of a pass that ended early, or analysisDone when its rows
// (all, or those the file holds) were tracked.
AnalysisOutcome trackRows(RowPass& p) {
  while (p.rowsRead < p.height && p.lineOk) {
    if (p.rowsRead > 0) {
      const LineVerdict verdict = pollBetweenRows(p);
      if (verdict != lineContinue) return abandon(verdict);
    }
    if (!readRow(p, p.slot[2])) break;
    if (!trackCurrent(p)) return stopped();
  }
  return analysisDone;
}

AnalysisOutcome trackRowsWithOperation(RowPass& p) {
  // priming: the row above the image is background; rows 1 to 3 go to slots
  // 4, 5 and 6, and slots left without a row (a short image) are background
  clearLine(p.slot[3]);
  for (int s = 4; s <= 6; ++s) {
    if (!readRow(p, p.slot[s])) {
      for (int t = s; t <= 6; ++t) clearLine(p.slot[t]);
      break;
    }
  }
  // every step outputs one line, two rows behind the incoming one; once the
  // rows run out, background rows flush the last two lines through
  if (p.rowsRead > 0 && !operationStep(p)) return stopped();
  while (run.currentLine < p.rowsRead) {
    bool haveRow = false;
    if (p.lineOk && p.rowsRead < p.height) {
      const LineVerdict verdict = pollBetweenRows(p);
      if (verdict != lineContinue) return abandon(verdict);
      haveRow = readRow(p, p.slot[6]);
    }
    if (!haveRow) clearLine(p.slot[6]);
    if (!operationStep(p)) return stopped();
  }
  return analysisDone;
}

// After the last row: the closing call, the binary TIFF finished, the files
// flushed, the image reported.
AnalysisOutcome finishPass(RowPass& p, ImageResults* results) {
  // the closing call: an empty line after the last one ends every open object
  clearLine(p.slot[2]);
  ++run.currentLine;
  trackLine(run, p.slot[1], p.slot[2]);
  if (run.stackFull) return stopped();
  // the binary TIFF is complete before the image is reported, so that a TIFF
  // that cannot be finished fails the image
  if (app.tiffOutput && !finishTiffOutput(!p.lineOk, p.tiffRows)) return analysisTiffFailed;

  if (app.summaryFileOpen && app.summaryFile != nullptr) flushOrDie(app.summaryFile, "summary file");
  if (app.objectFileOpen && app.objectFile != nullptr) flushOrDie(app.objectFile, "per-object file");

  if (p.hooks != nullptr && p.hooks->finish != nullptr) p.hooks->finish(p.user);

  if (!p.lineOk) showNotice(noticeFileLength, p.rowsRead, p.height);

  ImageResults totals = imageResults(run);
  writeImageReports(totals, p.hooks != nullptr ? p.hooks->showSummary : nullptr, p.user);
  if (results != nullptr) *results = totals;

  // the binary TIFF belongs to this one image
  if (app.tiffOutput) {
    app.tiffFileName.clear();
    app.tiffOutput = false;
    app.tiffFileCreated = false;
  }
  return p.lineOk ? analysisDone : analysisShortFile;
}

}  // namespace

AnalysisOutcome analyzeImage(const AnalysisHooks* hooks, ImageResults* results) {
  ObjectReporting reporting;
  resetObjectStack(run);
  linesTracked = 0;
  tiffError = 0;
  RowPass p;
  p.hooks = hooks;
  p.user = hooks != nullptr ? hooks->user : nullptr;
  p.observer = hooks != nullptr ? hooks->pass : nullptr;
  run.observer = p.observer != nullptr ? &p.observer->tracking : nullptr;

  if (app.tiffOutput && !openTiffOutput()) return analysisTiffFailed;
  if (!beginImagePass()) {
    if (app.tiffOutput) dropTiffOutput();
    return analysisNotOpened;
  }
  writeObjectBlockStart();
  if (hooks != nullptr && hooks->start != nullptr) hooks->start(p.user);

  p.slot = app.lineWindow.data();
  p.height = app.image.height;
  p.grey = app.image.bitsPerSample > 1;
  p.fusedThreshold = app.image.bitsPerSample == 8;
  p.lower = app.settings.lowerThreshold;
  p.upper = app.settings.upperThreshold;

  clearLine(p.slot[1]);  // no previous line
  const AnalysisOutcome tracked =
      app.settings.binaryOperation != opNone ? trackRowsWithOperation(p) : trackRows(p);
  if (tracked != analysisDone) return tracked;
  return finishPass(p, results);
}
