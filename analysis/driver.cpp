#include "analysis/driver.h"

#include <utility>

#include "binary/binaryops.h"
#include "core/state.h"
#include "image/linereader.h"
#include "measure/tracking.h"

// The object stack of the image being analysed: 4097 records of 136 bytes
// (about 545 KB), too large for the stack frame and needed by one image at
// a time.
static AnalysisRun run;
static uint32_t linesTracked = 0;

uint32_t lastAnalysisLines() { return linesTracked; }

// the error number of the output that failed the last pass, 0 none
static int writeError = 0;
int lastTiffError() { return writeError; }

// The caller acts on the verdict (an abandoned batch drops the rest of its
// file list); the driver only ends the pass.
static AnalysisOutcome abandon(const ReportSink* sink, LineVerdict verdict) {
  if (sink != nullptr) sinkImageDropped(*sink);
  switch (verdict) {
    case lineAbandonBatch: return analysisBatchAbandoned;
    case lineQuit: return analysisQuit;
    default: return analysisAbandoned;
  }
}

// The pass stopped in a line: the object stack overflowed (the collision
// report has been raised) or an output could not take a line (the binary
// TIFF). Nothing of the image is reported.
static AnalysisOutcome stopped(const ReportSink* sink) {
  if (sink != nullptr) sinkImageDropped(*sink);
  return writeError != 0 ? analysisTiffFailed : analysisStackFull;
}

namespace {

// One image's pass over its rows: what the hooks want and where the rows
// stand.
struct RowPass {
  const AnalysisHooks* hooks = nullptr;
  void* user = nullptr;
  const ReportSink* sink = nullptr;  // nullptr: none
  uint16_t* const* slot = nullptr;  // slot[1] to slot[6] of the line window
  uint32_t height = 0;
  bool grey = false;
  bool fusedThreshold = false;  // an 8-bit row is thresholded as it is read, in one sweep
  uint16_t lower = 0, upper = 0;
  // rowsRead counts the rows found; a row that cannot be read is not a line,
  // so the lines tracked and their numbers follow rowsRead, never the attempts.
  uint32_t rowsRead = 0;
  bool lineOk = true;     // false once a row could not be read before the height was reached
};

bool readRow(RowPass& p, uint16_t* line) {
  if (!p.lineOk || p.rowsRead >= p.height) return false;  // never read past the height: data may follow
  const bool read = p.fusedThreshold ? readThresholdedLine(line, p.lower, p.upper) : readImageLine(line);
  if (!read) {
    p.lineOk = false;
    return false;
  }
  ++p.rowsRead;
  if (p.sink != nullptr) sinkRowRead(*p.sink, p.rowsRead, app.rowBytes);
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
  if (p.sink != nullptr) {
    writeError = sinkBinaryLine(*p.sink, p.slot[2]);
    if (writeError != 0) return false;
  }
  trackLine(run, p.slot[1], p.slot[2]);
  if (run.stackFull) return false;
  ++linesTracked;
  if (p.hooks != nullptr && p.hooks->lineTracked != nullptr) p.hooks->lineTracked(p.user, run, p.slot[2]);
  if (p.sink != nullptr) sinkLineTracked(*p.sink, run);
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
      if (verdict != lineContinue) return abandon(p.sink, verdict);
    }
    if (!readRow(p, p.slot[2])) break;
    if (!trackCurrent(p)) return stopped(p.sink);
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
  if (p.rowsRead > 0 && !operationStep(p)) return stopped(p.sink);
  while (run.currentLine < p.rowsRead) {
    bool haveRow = false;
    if (p.lineOk && p.rowsRead < p.height) {
      const LineVerdict verdict = pollBetweenRows(p);
      if (verdict != lineContinue) return abandon(p.sink, verdict);
      haveRow = readRow(p, p.slot[6]);
    }
    if (!haveRow) clearLine(p.slot[6]);
    if (!operationStep(p)) return stopped(p.sink);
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
  if (run.stackFull) return stopped(p.sink);
  // the image's own files (the binary TIFF) are complete before the image is
  // reported, so that one that cannot be finished fails the image
  if (p.sink != nullptr) {
    writeError = sinkImageEnding(*p.sink, !p.lineOk);
    if (writeError != 0) {
      sinkImageDropped(*p.sink);
      return analysisTiffFailed;
    }
  }

  if (p.hooks != nullptr && p.hooks->finish != nullptr) p.hooks->finish(p.user);

  if (!p.lineOk) showNotice(noticeFileLength, p.rowsRead, p.height);

  ImageResults totals = imageResults(run);
  if (p.sink != nullptr) sinkImageReported(*p.sink, totals);
  if (results != nullptr) *results = totals;
  return p.lineOk ? analysisDone : analysisShortFile;
}

}  // namespace

AnalysisOutcome analyzeImage(const AnalysisHooks* hooks, ImageResults* results) {
  resetObjectStack(run);
  linesTracked = 0;
  writeError = 0;
  RowPass p;
  p.hooks = hooks;
  p.user = hooks != nullptr ? hooks->user : nullptr;
  p.sink = hooks != nullptr ? hooks->sink : nullptr;
  // the tracker tells the sink of joins, ends and accepted objects; the
  // observer is static beside the run that points at it
  static TrackingObserver observer;
  observer = p.sink != nullptr ? sinkObserver(*p.sink) : TrackingObserver();
  run.observer = p.sink != nullptr ? &observer : nullptr;
  run.detailsWanted = p.sink != nullptr && sinkWantsDetails(*p.sink);

  if (p.sink != nullptr && (writeError = sinkImageOpening(*p.sink)) != 0) {
    sinkImageDropped(*p.sink);
    return analysisTiffFailed;
  }
  if (!beginImagePass()) {
    if (p.sink != nullptr) sinkImageDropped(*p.sink);
    return analysisNotOpened;
  }
  if (p.sink != nullptr) sinkImageStarted(*p.sink);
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
