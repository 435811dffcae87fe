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

AnalysisOutcome analyzeImage(const AnalysisHooks* hooks, ImageResults* results) {
  ObjectReporting reporting;
  resetObjectStack(run);
  app.analysisAborted = false;
  linesTracked = 0;
  tiffError = 0;
  void* user = hooks != nullptr ? hooks->user : nullptr;
  const PassObserver* pass = hooks != nullptr ? hooks->pass : nullptr;
  run.observer = pass != nullptr ? &pass->tracking : nullptr;

  if (app.tiffOutput && !openTiffOutput()) return analysisTiffFailed;
  if (!beginImagePass()) {
    if (app.tiffOutput) dropTiffOutput();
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
  uint32_t tiffRows = 0;  // rows written to the binary TIFF
  // Tracks slot 2 as the next line; false when the object stack overflowed
  // or the binary TIFF could not take the row.
  auto trackCurrent = [&]() -> bool {
    ++run.currentLine;
    if (app.tiffOutput) {
      tiffError = writeTiffRow(slot[2]);
      if (tiffError != 0) return false;
      ++tiffRows;
    }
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
      if (!trackCurrent()) return stopped();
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
    if (rowsRead > 0 && !operationStep()) return stopped();
    while (run.currentLine < rowsRead) {
      bool haveRow = false;
      if (lineOk && rowsRead < height) {
        LineVerdict verdict = pollBetweenRows();
        if (verdict != lineContinue) return abandon(verdict);
        haveRow = readRow(slot[6]);
      }
      if (!haveRow) clearLine(slot[6]);
      if (!operationStep()) return stopped();
    }
  }

  // the closing call: an empty line after the last one ends every open object
  clearLine(slot[2]);
  ++run.currentLine;
  trackLine(run, slot[1], slot[2]);
  if (run.stackFull) return stopped();
  // the binary TIFF is complete before the image is reported, so that a TIFF
  // that cannot be finished fails the image
  if (app.tiffOutput && !finishTiffOutput(!lineOk, tiffRows)) return analysisTiffFailed;

  if (app.summaryFileOpen && app.summaryFile != nullptr) flushOrDie(app.summaryFile, "summary file");
  if (app.objectFileOpen && app.objectFile != nullptr) flushOrDie(app.objectFile, "per-object file");

  if (hooks != nullptr && hooks->finish != nullptr) hooks->finish(user);

  if (!lineOk) showNotice(noticeFileLength, rowsRead, height);

  ImageResults totals = imageResults(run);
  writeImageReports(totals, hooks != nullptr ? hooks->showSummary : nullptr, user);
  if (results != nullptr) *results = totals;

  // the binary TIFF belongs to this one image
  if (app.tiffOutput) {
    app.tiffFileName.clear();
    app.tiffOutput = false;
    app.tiffFileCreated = false;
  }
  return lineOk ? analysisDone : analysisShortFile;
}
