// The analysis of one image: one streaming pass from the first row to the
// last, each row thresholded into a packed binary row (core/bitrows.h),
// through the binary operation's window, into the object tracker as runs;
// every row, binary line, tracked line and object told to the report sink
// on the way (the binary TIFF is one of its writers), and the image's
// results reported at the end.
//
// The driver knows nothing of the screen nor of the reports. The
// interactive program plugs its keyboard poll and progress window in
// through AnalysisHooks, and its graphics display as a writer of the sink;
// filum-batch passes none. Every result goes to the report sink
// (report/sink.h), which fans it out to the writers.
//
// Memory: the raw row and the line buffers of the image pass (a line
// buffer serves the depths the reader does not pack itself), and, made by
// the pass's first analysis and kept with it, the packed rows of the binary
// operation, the runs of two lines and one object stack (about 557 KB),
// whatever the image's height. Nothing is allocated per row. Each pass has
// its own: the driver keeps nothing between calls.
#pragma once

#include <cstdint>

#include "binary/rowmask.h"
#include "image/imagepass.h"
#include "measure/measures.h"
#include "report/reports.h"
#include "report/sink.h"

// What the keyboard poll between rows asks for.
enum LineVerdict : uint8_t {
  lineContinue = 0,
  lineAbandonImage = 1,  // the Right arrow key: drop this image, a batch goes on
  lineAbandonBatch = 2,  // Esc: drop this image and the rest of the batch
  lineQuit = 3,          // a quit key: the caller ends the program
};

struct AnalysisHooks {
  void* user = nullptr;
  // The image is open and the per-object block started: prepare the display.
  void (*start)(void* user) = nullptr;
  // Between rows (never while the window is primed or flushed), before the
  // row of line `nextLine` is read. On anything but lineContinue the hook
  // has already put the screen back; the driver returns at once.
  LineVerdict (*beforeRow)(void* user, uint32_t nextLine) = nullptr;
  // The last line is tracked: leave the display (pause, back to text).
  void (*finish)(void* user) = nullptr;
  // Where the results go: every row read, every binary line, every line
  // tracked (the display draws it), the objects and the image's report, and
  // the image's own files (the binary TIFF). nullptr: a sink of no writers
  // (the caller reads *results).
  const ReportSink* sink = nullptr;
  // The pixels that count (a region of interest, rectangles excluded): the
  // others are background in every binary row, and the image's area
  // percentage is of the pixels kept. nullptr: every pixel.
  const RowMask* mask = nullptr;
};

enum AnalysisOutcome : uint8_t {
  analysisDone = 0,         // every row read and reported
  analysisShortFile = 1,    // reported, but the file ended before its height (notice 2 raised)
  analysisNotOpened = 2,    // the image could not be opened or positioned; nothing reported
  analysisTiffFailed = 3,   // the binary TIFF could not be created or written (lastTiffError(pass) says
                               // why); the file removed, nothing reported
  analysisStackFull = 4,    // too many concurrent branches (collision report raised); nothing reported
  analysisAbandoned = 5,    // Right arrow: this image dropped
  analysisBatchAbandoned = 6,  // Esc: this image dropped; the caller drops the rest of the file list
  analysisQuit = 7,         // a quit key: the caller ends the program
};

// Analyses the pass's image, opened by openImageForAnalysis
// (image/imagepass.h), with the pass's settings. Reports to hooks->sink. The TIFF of an
// image that is not finished (abandoned, the stack full, a failure) is
// removed; that of a file cut short says the height of the rows it holds. results, when
// given, receives the totals of a reported image. The outcome is the
// verdict: the file list and the automatic advance are the caller's to
// change.
AnalysisOutcome analyzeImage(ImagePass& pass, const AnalysisHooks* hooks = nullptr, ImageResults* results = nullptr);

// The error number of the binary TIFF's failure in the pass's last
// analysis, 0 when it had none.
int lastTiffError(const ImagePass& pass);

// Lines tracked by the pass's last analysis, not counting the final
// closing call (the rows found in the file).
uint32_t lastAnalysisLines(const ImagePass& pass);
