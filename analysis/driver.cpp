#include "analysis/driver.h"

#include <algorithm>
#include <new>
#include <vector>

#include "binary/binaryops.h"
#include "core/bitrows.h"
#include "core/notices.h"
#include "image/linereader.h"
#include "measure/runs.h"
#include "measure/tracking.h"
#include "platform/os/system.h"

namespace {

// The lines of one pass besides the line window: the binary row being
// tracked, packed, and the runs of the line above and of this one. Sized
// once per image; their capacity stays for the next.
struct PassLines {
  std::vector<uint64_t> bits;
  RunLine runs[2];
  int above = 0;  // which of runs holds the line above
  BinaryWindow window;  // the binary operation's rows
};

void sizePassLines(PassLines& lines, uint32_t width) {
  lines.bits.assign(bitRowWords(width), 0);
  sizeRunLine(lines.runs[0], width);
  sizeRunLine(lines.runs[1], width);
  lines.above = 0;
}

// The sink of a pass given none: it has no writer.
const ReportSink noWriters;

}  // namespace

// The analysis of one image pass: the object stack (grown as the image
// needs it, and kept for the pass's next image), the lines, the tracker's
// observer beside the run that points at it, and what the last analysis
// came to.
struct AnalysisWork {
  AnalysisRun run;
  PassLines lines;
  TrackingObserver observer;
  uint32_t linesTracked = 0;
  int writeError = 0;  // the error number of the output that failed the last pass, 0 none
};

static void releaseWork(AnalysisWork* work) { delete work; }

// The pass's analysis, made by its first analysis; nullptr when there is no memory for it.
static AnalysisWork* workOf(ImagePass& pass) {
  if (pass.analysis == nullptr) {
    AnalysisWork* work = new (std::nothrow) AnalysisWork;
    if (work == nullptr) return nullptr;
    pass.analysis = work;
    pass.releaseAnalysis = releaseWork;
  }
  return pass.analysis;
}

uint32_t lastAnalysisLines(const ImagePass& pass) { return pass.analysis != nullptr ? pass.analysis->linesTracked : 0; }

int lastTiffError(const ImagePass& pass) { return pass.analysis != nullptr ? pass.analysis->writeError : 0; }

// The caller acts on the verdict (an abandoned batch drops the rest of its
// file list); the driver only ends the pass.
static AnalysisOutcome abandon(const ReportSink& sink, LineVerdict verdict) {
  sinkImageDropped(sink);
  switch (verdict) {
    case lineAbandonBatch: return analysisBatchAbandoned;
    case lineQuit: return analysisQuit;
    default: return analysisAbandoned;
  }
}

// The pass stopped in a line: the object stack overflowed (the collision
// report has been raised) or an output could not take a line (the binary
// TIFF). Nothing of the image is reported.
static AnalysisOutcome stopped(const ReportSink& sink, int writeError) {
  sinkImageDropped(sink);
  return writeError != 0 ? analysisTiffFailed : analysisStackFull;
}

namespace {

// One image's pass over its rows: what the hooks want and where the rows
// stand.
struct RowPass {
  ImagePass& image;
  AnalysisWork& work;
  AnalysisRun& run;
  PassLines& lines;
  const AnalysisHooks* hooks = nullptr;
  void* user = nullptr;
  const ReportSink* sink = &noWriters;
  uint32_t width = 0, height = 0;
  bool grey = false;
  bool directBits = false;      // rows are read straight into packed binary rows
  uint16_t lower = 0, upper = 0;
  const RowMask* mask = nullptr;  // nullptr: every pixel counts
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
  uint16_t* const line = p.image.lineWindow[2];  // the rows not read straight into packed rows
  if (!(p.directBits ? readBinaryRow(p.image, row, p.lower, p.upper) : readImageLine(p.image, line))) {
    p.lineOk = false;
    return false;
  }
  ++p.rowsRead;
  sinkRowRead(*p.sink, p.rowsRead, p.image.rowBytes);
  if (!p.directBits) {
    if (p.grey) thresholdLine(line, p.width, p.lower, p.upper);
    packLine(line, p.width, row);
  }
  if (p.mask != nullptr) maskBitRow(*p.mask, p.rowsRead - 1, row, p.width);
  return true;
}

LineVerdict pollBetweenRows(const RowPass& p) {
  if (p.hooks == nullptr || p.hooks->beforeRow == nullptr) return lineContinue;
  return p.hooks->beforeRow(p.user, p.run.currentLine + 1);
}

// Tracks row as the next line; false when the object stack overflowed or
// the binary TIFF could not take the row.
bool trackCurrent(RowPass& p, const uint64_t* row) {
  AnalysisRun& run = p.run;
  PassLines& lines = p.lines;
  ++run.currentLine;
  p.work.writeError = sinkBinaryLine(*p.sink, row);
  if (p.work.writeError != 0) return false;
  RunLine& above = lines.runs[lines.above];
  RunLine& here = lines.runs[1 - lines.above];
  extractRuns(row, p.width, here);
  trackRuns(run, above, here);
  if (run.stackFull) return false;
  ++p.work.linesTracked;
  sinkLineTracked(*p.sink, run, here);
  lines.above = 1 - lines.above;  // the tracked line is the line above the next
  return true;
}

// The outcome of a pass that ended early, or analysisDone when its rows
// (all, or those the file holds) were tracked.
AnalysisOutcome trackRows(RowPass& p) {
  while (p.rowsRead < p.height && p.lineOk) {
    if (p.rowsRead > 0) {
      const LineVerdict verdict = pollBetweenRows(p);
      if (verdict != lineContinue) return abandon(*p.sink, verdict);
    }
    if (!readBinary(p, p.lines.bits.data())) break;
    if (!trackCurrent(p, p.lines.bits.data())) return stopped(*p.sink, p.work.writeError);
  }
  return analysisDone;
}

AnalysisOutcome trackRowsWithOperation(RowPass& p) {
  BinaryWindow& window = p.lines.window;
  const Settings& s = p.image.settings;
  beginBinaryWindow(window, p.width, s.binaryOperation, s.testCoefficient);
  // priming: rows 1 to 3, and background for rows the image does not have
  for (int k = 0; k < 3; ++k) {
    if (!readBinary(p, windowRow(window, k))) break;  // the rows left are background already
  }
  primeBinaryWindow(window);
  // every step outputs one line, two rows behind the incoming one; once the
  // rows run out, background rows flush the last two lines through
  if (p.rowsRead > 0 && !trackCurrent(p, binaryStep(window))) return stopped(*p.sink, p.work.writeError);
  while (p.run.currentLine < p.rowsRead) {
    bool haveRow = false;
    if (p.lineOk && p.rowsRead < p.height) {
      const LineVerdict verdict = pollBetweenRows(p);
      if (verdict != lineContinue) return abandon(*p.sink, verdict);
      haveRow = readBinary(p, windowRow(window));
    }
    if (!haveRow) clearBits(windowRow(window), p.width);
    if (!trackCurrent(p, binaryStep(window))) return stopped(*p.sink, p.work.writeError);
  }
  return analysisDone;
}

// After the last row: the closing call, the binary TIFF finished, the files
// flushed, the image reported.
AnalysisOutcome finishPass(RowPass& p, ImageResults* results) {
  AnalysisRun& run = p.run;
  PassLines& lines = p.lines;
  // the closing call: an empty line after the last one ends every open object
  RunLine& empty = lines.runs[1 - lines.above];
  empty.count = 0;
  ++run.currentLine;
  trackRuns(run, lines.runs[lines.above], empty);
  if (run.stackFull) return stopped(*p.sink, p.work.writeError);
  // the image's own files (the binary TIFF) are complete before the image is
  // reported, so that one that cannot be finished fails the image
  p.work.writeError = sinkImageEnding(*p.sink, !p.lineOk);
  if (p.work.writeError != 0) {
    sinkImageDropped(*p.sink);
    return analysisTiffFailed;
  }

  if (p.hooks != nullptr && p.hooks->finish != nullptr) p.hooks->finish(p.user);

  if (!p.lineOk) {
    showNotice(noticeFileLength, p.rowsRead, p.height);
    p.image.imageOk = false;
  }

  ImageResults totals = imageResults(run, p.image.image);
  if (p.mask != nullptr) {
    const uint64_t kept = keptPixels(*p.mask, p.width, p.height);
    totals.areaPercent = kept > 0 ? 100.0 * double(totals.objectPixelTotal) / double(kept) : 0;
  }
  sinkImageReported(*p.sink, totals);
  if (results != nullptr) *results = totals;
  return p.lineOk ? analysisDone : analysisShortFile;
}

}  // namespace

// What the tracker takes of the pass: the image's sizes and scale and the
// settings in force for it.
static TrackerSettings trackerSettings(const ImagePass& pass) {
  return trackerSettingsFor(pass.image.width, pass.image.height, pass.halfPixelWidth, pass.halfPixelHeight,
                            pass.settings);
}

AnalysisOutcome analyzeImage(ImagePass& pass, const AnalysisHooks* hooks, ImageResults* results) {
  AnalysisWork* work = workOf(pass);
  const ReportSink* sink = hooks != nullptr && hooks->sink != nullptr ? hooks->sink : &noWriters;
  if (work == nullptr) {
    sinkImageDropped(*sink);
    return analysisNotOpened;
  }
  AnalysisWork& w = *work;
  AnalysisRun& run = w.run;
  resetObjectStack(run, trackerSettings(pass));
  w.linesTracked = 0;
  w.writeError = 0;
  RowPass p{.image = pass, .work = w, .run = run, .lines = w.lines};
  p.hooks = hooks;
  p.user = hooks != nullptr ? hooks->user : nullptr;
  p.sink = sink;
  p.mask = hooks != nullptr ? hooks->mask : nullptr;
  // the tracker tells the sink of joins, ends and accepted objects
  w.observer = sinkObserver(*p.sink);
  run.observer = &w.observer;
  run.detailsWanted = sinkWantsDetails(*p.sink);

  if ((w.writeError = sinkImageOpening(*p.sink)) != 0) {
    sinkImageDropped(*p.sink);
    return analysisTiffFailed;
  }
  if (!beginImagePass(pass)) {
    sinkImageDropped(*p.sink);
    return analysisNotOpened;
  }
  sinkImageStarted(*p.sink);
  if (hooks != nullptr && hooks->start != nullptr) hooks->start(p.user);

  const ImageInfo& image = pass.image;
  p.width = image.width;
  p.height = image.height;
  p.grey = image.bitsPerSample > 1;
  p.lower = pass.settings.lowerThreshold;
  p.upper = pass.settings.upperThreshold;

  const bool operation = pass.settings.binaryOperation != opNone;
  p.directBits = binaryRowsDirect(image);
  sizePassLines(w.lines, p.width);  // no line above the first
  const AnalysisOutcome tracked = operation ? trackRowsWithOperation(p) : trackRows(p);
  if (tracked != analysisDone) return tracked;
  return finishPass(p, results);
}
