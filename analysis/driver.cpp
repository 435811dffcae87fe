#include "analysis/driver.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include "core/state.h"
#include "binary/binaryops.h"
#include "image/linereader.h"
#include "image/tiffwriter.h"
#include "measure/tracking.h"
#include "platform/system.h"

// The object stack of the image being analysed: 513 records are about 50 KB,
// too large for the stack frame and needed by one image at a time.
static AnalysisRun run;
static uint32_t linesTracked = 0;

uint32_t lastAnalysisLines() { return linesTracked; }

static void closeTiffOutput() {
  if (app.tiffFile == nullptr) return;
  flushOrDie(app.tiffFile, "binary TIFF " + app.tiffFileName);
  errno = 0;
  int failed = std::fclose(app.tiffFile);
  app.tiffFile = nullptr;
  if (failed != 0) runtimeError(errno ? errno : EIO, "binary TIFF " + app.tiffFileName);
}

// The TIFF header is written (the writer creates the file), then the file is
// reopened for the rows, which are appended after it.
static bool openTiffOutput() {
  writeTiffHeader();
  app.tiffFile = std::fopen(app.tiffFileName.c_str(), "r+b");
  if (app.tiffFile == nullptr) return false;
  if (std::fseek(app.tiffFile, 0, SEEK_END) != 0) {
    std::fclose(app.tiffFile);
    app.tiffFile = nullptr;
    return false;
  }
  return true;
}

// The caller acts on the verdict (an abandoned batch drops the rest of its
// file list); the driver only ends the pass.
static AnalysisOutcome abandon(LineVerdict verdict) {
  closeTiffOutput();
  switch (verdict) {
    case lineAbandonBatch: return analysisBatchAbandoned;
    case lineQuit: return analysisQuit;
    default: return analysisAbandoned;
  }
}

// The collision report has been raised; nothing of the image is reported.
static AnalysisOutcome stackFull() {
  closeTiffOutput();
  return analysisStackFull;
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

AnalysisOutcome analyzeImage(const AnalysisHooks* hooks, ImageResults* results) {
  ObjectReporting reporting;
  resetObjectStack(run);
  app.analysisAborted = false;
  linesTracked = 0;
  void* user = hooks != nullptr ? hooks->user : nullptr;
  const PassObserver* pass = hooks != nullptr ? hooks->pass : nullptr;
  run.observer = pass != nullptr ? &pass->tracking : nullptr;

  if (app.tiffOutput && !openTiffOutput()) return analysisTiffNotOpened;
  if (!beginImagePass()) {
    closeTiffOutput();
    return analysisNotOpened;
  }
  writeObjectBlockStart();
  if (hooks != nullptr && hooks->start != nullptr) hooks->start(user);

  uint16_t* const* slot = app.lineWindow.data();  // slot[1] to slot[6]
  const uint32_t height = app.image.height;
  const bool grey = app.image.bitsPerSample > 1;
  const bool fusedThreshold = app.image.bitsPerSample == 8;
  const uint16_t lower = app.settings.lowerThreshold, upper = app.settings.upperThreshold;
  const bool withOperation = app.settings.binaryOperation != opNone;

  // rowsRead counts the rows found; a row that cannot be read is not a line,
  // so the lines tracked and their numbers follow rowsRead, never the attempts.
  uint32_t rowsRead = 0;
  bool lineOk = true;  // false once a row could not be read before the height was reached
  auto readRow = [&](uint16_t* line) -> bool {
    if (!lineOk || rowsRead >= height) return false;  // never read past the height: data may follow
    // an 8-bit row is thresholded as it is read, in one sweep
    const bool read = fusedThreshold ? readThresholdedLine(line, lower, upper) : readImageLine(line);
    if (!read) {
      lineOk = false;
      return false;
    }
    ++rowsRead;
    if (pass != nullptr && pass->rowRead != nullptr) pass->rowRead(pass->user, rowsRead, app.rowBytes);
    if (grey && !fusedThreshold) thresholdLine(line);
    return true;
  };
  auto pollBetweenRows = [&]() -> LineVerdict {
    if (hooks == nullptr || hooks->beforeRow == nullptr) return lineContinue;
    return hooks->beforeRow(user, run.currentLine + 1);
  };
  // Tracks slot 2 as the next line; false when the object stack overflowed.
  auto trackCurrent = [&]() -> bool {
    ++run.currentLine;
    if (app.tiffOutput) writeTiffRow(slot[2]);
    trackLine(run, slot[1], slot[2]);
    if (run.stackFull) return false;
    ++linesTracked;
    if (hooks != nullptr && hooks->lineTracked != nullptr) hooks->lineTracked(user, run, slot[2]);
    if (pass != nullptr && pass->lineTracked != nullptr) pass->lineTracked(pass->user, run);
    // the tracked line becomes the previous line: exchanging the two buffers
    // leaves slot 1 with exactly the values a copy would give it (indices 0
    // and width + 1 are 0 in both), and slot 2 is filled anew before it is
    // tracked again
    std::swap(app.lineWindow[1], app.lineWindow[2]);
    return true;
  };
  // One step of the binary operation: slot 6 holds the incoming row; the
  // result goes to slot 2, the rows move up by copying, slot 2 is tracked.
  auto operationStep = [&]() -> bool {
    applyBinaryOperation();
    copyLine(slot[3], slot[4]);
    copyLine(slot[4], slot[5]);
    copyLine(slot[5], slot[6]);
    return trackCurrent();
  };

  clearLine(slot[1]);  // no previous line
  if (!withOperation) {
    while (rowsRead < height && lineOk) {
      if (rowsRead > 0) {
        LineVerdict verdict = pollBetweenRows();
        if (verdict != lineContinue) return abandon(verdict);
      }
      if (!readRow(slot[2])) break;
      if (!trackCurrent()) return stackFull();
    }
  } else {
    // priming: the row above the image is background; rows 1 to 3 go to slots
    // 4, 5 and 6, and slots left without a row (a short image) are background
    clearLine(slot[3]);
    for (int s = 4; s <= 6; ++s) {
      if (!readRow(slot[s])) {
        for (int t = s; t <= 6; ++t) clearLine(slot[t]);
        break;
      }
    }
    // every step outputs one line, two rows behind the incoming one; once the
    // rows run out, background rows flush the last two lines through
    if (rowsRead > 0 && !operationStep()) return stackFull();
    while (run.currentLine < rowsRead) {
      bool haveRow = false;
      if (lineOk && rowsRead < height) {
        LineVerdict verdict = pollBetweenRows();
        if (verdict != lineContinue) return abandon(verdict);
        haveRow = readRow(slot[6]);
      }
      if (!haveRow) clearLine(slot[6]);
      if (!operationStep()) return stackFull();
    }
  }

  // the closing call: an empty line after the last one ends every open object
  clearLine(slot[2]);
  ++run.currentLine;
  trackLine(run, slot[1], slot[2]);
  if (run.stackFull) return stackFull();

  if (app.summaryFileOpen && app.summaryFile != nullptr) flushOrDie(app.summaryFile, "summary file");
  if (app.objectFileOpen && app.objectFile != nullptr) flushOrDie(app.objectFile, "per-object file");

  if (hooks != nullptr && hooks->finish != nullptr) hooks->finish(user);

  if (!lineOk) showNotice(noticeFileLength, rowsRead, height);

  ImageResults totals = imageResults(run);
  writeImageReports(totals, hooks != nullptr ? hooks->showSummary : nullptr, user);
  if (results != nullptr) *results = totals;

  // the binary TIFF belongs to this one image
  if (app.tiffOutput) {
    closeTiffOutput();
    app.tiffFileName.clear();
    app.tiffOutput = false;
    app.tiffFileCreated = false;
  }
  return lineOk ? analysisDone : analysisShortFile;
}
