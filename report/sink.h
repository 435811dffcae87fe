// The report sink: one record of functions between an analysis pass and
// every writer of its results (the binary TIFF, the text reports, the CSV
// rows, the overlay picture, the depth profile), which fans each event out
// to the writers in the order they were added.
//
// The driver talks only to the sink; the tracker sees it through the
// TrackingObserver that sinkObserver gives. A sink holds at most
// maxReportWriters writers in place, so that building one allocates
// nothing.
#pragma once

#include <array>
#include <cstdint>

#include "measure/measures.h"
#include "measure/objects.h"
#include "measure/runs.h"
#include "report/reports.h"

// One writer: every function may be nullptr, and user is handed to each.
struct ReportWriter {
  void* user = nullptr;
  // Before the image's rows are opened: a file of the image's own begins.
  // Non-zero: the error number; the pass does not start (the others that
  // began are dropped).
  int (*imageOpening)(void* user) = nullptr;
  // The image is open, before its first row.
  void (*imageStarted)(void* user) = nullptr;
  // Row number row (1 = top) was read: its bytes as stored in the file.
  void (*rowRead)(void* user, uint32_t row, const uint8_t* bytes) = nullptr;
  // The binary line about to be tracked, packed (core/bitrows.h: bit j is
  // column j, 1 to width). Non-zero: the error number; the pass stops.
  int (*binaryLine)(void* user, const uint64_t* row) = nullptr;
  // A line was tracked: run.currentLine is its number, and every live
  // record holds its run on it in prevLeft and prevRight; runs are the
  // line's runs in column order, each labelled with its record.
  void (*lineTracked)(void* user, const AnalysisRun& run, const RunLine& runs) = nullptr;
  // The tracker's events (measure/measures.h): two objects became one, an
  // object ended, an object was accepted. objectAccepted gets the measures
  // with their details: a writer that has it makes the run measure them.
  void (*tagsJoined)(void* user, uint32_t kept, uint32_t absorbed) = nullptr;
  void (*objectEnded)(void* user, const ObjectRecord& record, ObjectVerdict verdict, double length) = nullptr;
  void (*objectAccepted)(void* user, const ObjectMeasures& object) = nullptr;
  // Every row is tracked (cut: the file ended before the image's height),
  // before the image is reported. Non-zero: the error number; the image is
  // not reported (and dropped).
  int (*imageEnding)(void* user, bool cut) = nullptr;
  // The pass ended without a report (abandoned, stopped, a failure): what
  // the writer began of this image goes.
  void (*imageDropped)(void* user) = nullptr;
  // The image's results, after its last line: it is reported.
  void (*imageReported)(void* user, const ImageResults& results) = nullptr;
};

constexpr int maxReportWriters = 8;

struct ReportSink {
  std::array<ReportWriter, maxReportWriters> writers{};
  int count = 0;
};

// Adds a writer at the end. false: the sink is full (a program error).
bool addReportWriter(ReportSink& sink, const ReportWriter& writer);

// True when some writer takes the accepted objects' measures.
bool sinkWantsDetails(const ReportSink& sink);

// The tracker's view of the sink: each of its events goes to every writer
// that has the function (an event none has is left out). The observer
// points at sink, which must outlive it.
TrackingObserver sinkObserver(const ReportSink& sink);

// The first non-zero error number of the writers, 0 when none failed;
// writers after a failure are not called.
int sinkImageOpening(const ReportSink& sink);
int sinkBinaryLine(const ReportSink& sink, const uint64_t* row);
int sinkImageEnding(const ReportSink& sink, bool cut);
void sinkImageDropped(const ReportSink& sink);
void sinkImageStarted(const ReportSink& sink);
void sinkRowRead(const ReportSink& sink, uint32_t row, const uint8_t* bytes);
void sinkLineTracked(const ReportSink& sink, const AnalysisRun& run, const RunLine& runs);
void sinkImageReported(const ReportSink& sink, const ImageResults& results);
