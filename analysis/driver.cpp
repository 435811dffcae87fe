#include "analysis/driver.h"

#include <algorithm>
#include <vector>

#include "binary/binaryops.h"
#include "core/bitrows.h"
#include "core/state.h"
#include "image/linereader.h"
#include "measure/runs.h"
#include "measure/tracking.h"

// The object stack of the image being analysed, needed by one image at a
// time; its memory stays for the next.
static AnalysisRun run;
static uint32_t linesTracked = 0;

namespace {

// The lines of one pass besides the line window: the binary row being
// tracked, packed, the runs of the line above and of this one, and the
// labelled line of the display hook. Sized once per image; their capacity
// stays for the next.
struct PassLines {
  std::vector<uint64_t> bits;
  RunLine runs[2];
  int above = 0;  // which of runs holds the line above
  std::vector<uint16_t> labels;
  BinaryWindow window;  // the binary operation's rows
};
PassLines lines;

void sizePassLines(uint32_t width, bool labelsWanted) {
  lines.bits.assign(bitRowWords(width), 0);
  sizeRunLine(lines.runs[0], width);
  sizeRunLine(lines.runs[1], width);
  lines.above = 0;
  if (labelsWanted) lines.labels.assign(std::size_t(width) + lineBufferMargin, 0);
}

}  // namespace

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
  uint16_t* const* slot = nullptr;  // the line window; slot[2] takes the rows not read straight into packed rows
  uint32_t width = 0, height = 0;
  bool grey = false;
  bool directBits = false;      // rows are read straight into packed binary rows
  uint16_t lower = 0, upper = 0;
  // rowsRead counts the rows found; a row that cannot be read is not a line,
  // so the lines tracked and their numbers follow rowsRead, never the attempts.
  uint32_t rowsRead = 0;
  bool lineOk = true;     // false once a row could not be read before the height was reached
};

// The next row as a packed binary row: straight from the reader, or through
// a line buffer (slot 2) for the depths it converts. false: no row (row is
// unchanged).
bool readBinary(RowPass& p, uint64_t* row) {
  if (!p.lineOk || p.rowsRead >= p.height) return false;  // never read past the height: data may follow
  uint16_t* const line = p.slot[2];
  if (!(p.directBits ? readBinaryRow(row, p.lower, p.upper) : readImageLine(line))) {
    p.lineOk = false;
    return false;
  }
  ++p.rowsRead;
  if (p.sink != nullptr) sinkRowRead(*p.sink, p.rowsRead, app.rowBytes);
  if (!p.directBits) {
    if (p.grey) thresholdLine(line);
    packLine(line, p.width, row);
  }
  return true;
}

LineVerdict pollBetweenRows(const RowPass& p) {
  if (p.hooks == nullptr || p.hooks->beforeRow == nullptr) return lineContinue;
  return p.hooks->beforeRow(p.user, run.currentLine + 1);
}

// The display hook's labelled line: 0 background, each run its label.
const uint16_t* labelledLine(const RowPass& p, const RunLine& tracked) {
  uint16_t* labels = lines.labels.data();
  std::fill(labels, labels + p.width + 2, uint16_t(0));
  labelColumns(tracked, labels);
  return labels;
}

// Tracks row as the next line; false when the object stack overflowed or
// the binary TIFF could not take the row.
bool trackCurrent(RowPass& p, const uint64_t* row) {
  ++run.currentLine;
  if (p.sink != nullptr) {
    writeError = sinkBinaryLine(*p.sink, row);
    if (writeError != 0) return false;
  }
  RunLine& above = lines.runs[lines.above];
  RunLine& here = lines.runs[1 - lines.above];
  extractRuns(row, p.width, here);
  trackRuns(run, above, here);
  if (run.stackFull) return false;
  ++linesTracked;
  if (p.hooks != nullptr && p.hooks->lineTracked != nullptr)
    p.hooks->lineTracked(p.user, run, labelledLine(p, here));
  if (p.sink != nullptr) sinkLineTracked(*p.sink, run, here);
  lines.above = 1 - lines.above;  // the tracked line is the line above the next
  return true;
}

// The outcome of a pass that ended early, or analysisDone when its rows
// (all, or those the file holds) were tracked.
AnalysisOutcome trackRows(RowPass& p) {
  while (p.rowsRead < p.height && p.lineOk) {
    if (p.rowsRead > 0) {
      const LineVerdict verdict = pollBetweenRows(p);
      if (verdict != lineContinue) return abandon(p.sink, verdict);
    }
    if (!readBinary(p, lines.bits.data())) break;
    if (!trackCurrent(p, lines.bits.data())) return stopped(p.sink);
  }
  return analysisDone;
}

AnalysisOutcome trackRowsWithOperation(RowPass& p) {
  BinaryWindow& window = lines.window;
  beginBinaryWindow(window);
  // priming: rows 1 to 3, and background for rows the image does not have
  for (int k = 0; k < 3; ++k) {
    if (!readBinary(p, windowRow(window, k))) break;  // the rows left are background already
  }
  primeBinaryWindow(window);
  // every step outputs one line, two rows behind the incoming one; once the
  // rows run out, background rows flush the last two lines through
  if (p.rowsRead > 0 && !trackCurrent(p, binaryStep(window))) return stopped(p.sink);
  while (run.currentLine < p.rowsRead) {
    bool haveRow = false;
    if (p.lineOk && p.rowsRead < p.height) {
      const LineVerdict verdict = pollBetweenRows(p);
      if (verdict != lineContinue) return abandon(p.sink, verdict);
      haveRow = readBinary(p, windowRow(window));
    }
    if (!haveRow) clearBits(windowRow(window), p.width);
    if (!trackCurrent(p, binaryStep(window))) return stopped(p.sink);
  }
  return analysisDone;
}

// After the last row: the closing call, the binary TIFF finished, the files
// flushed, the image reported.
AnalysisOutcome finishPass(RowPass& p, ImageResults* results) {
  // the closing call: an empty line after the last one ends every open object
  RunLine& empty = lines.runs[1 - lines.above];
  empty.count = 0;
  ++run.currentLine;
  trackRuns(run, lines.runs[lines.above], empty);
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

// What the tracker takes of the settings and the image.
static TrackerSettings trackerSettings() {
  TrackerSettings s;
  s.width = app.image.width;
  s.height = app.image.height;
  s.halfPixelWidth = app.halfPixelWidth;
  s.halfPixelHeight = app.halfPixelHeight;
  s.positionColumns = app.settings.positionColumns;
  s.slopeColumns = app.settings.slopeColumns;
  s.minObjectArea = app.settings.minObjectArea;
  s.minLengthWidthRatio = app.settings.minLengthWidthRatio;
  return s;
}

AnalysisOutcome analyzeImage(const AnalysisHooks* hooks, ImageResults* results) {
  resetObjectStack(run, trackerSettings());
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
  p.width = app.image.width;
  p.height = app.image.height;
  p.grey = app.image.bitsPerSample > 1;
  p.lower = app.settings.lowerThreshold;
  p.upper = app.settings.upperThreshold;

  const bool operation = app.settings.binaryOperation != opNone;
  p.directBits = binaryRowsDirect();
  sizePassLines(p.width, hooks != nullptr && hooks->lineTracked != nullptr);  // no line above the first
  const AnalysisOutcome tracked = operation ? trackRowsWithOperation(p) : trackRows(p);
  if (tracked != analysisDone) return tracked;
  return finishPass(p, results);
}
