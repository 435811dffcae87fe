/*
 * Passes the events of an image analysis on to several report writers, in the order they were
 * added, skipping a writer that leaves an event's function null. Tracking events arrive through
 * the observer that sinkObserver builds; the other events come through direct calls to the sink
 * functions. Add the writers before building the observer, because it picks its handlers from the
 * writers present at that moment.
 */
#include "report/sink.h"

bool addReportWriter(ReportSink& sink, const ReportWriter& writer) {
  // A full sink is left unchanged and the caller gets false.
  if (sink.count >= maxReportWriters) return false;
  // The old count is the slot: with two writers present, the new one goes to index 2 and count
  // becomes 3.
  sink.writers[std::size_t(sink.count++)] = writer;
  return true;
}

bool sinkWantsDetails(const ReportSink& sink) {
  for (int k = 0; k < sink.count; ++k)
    if (sink.writers[std::size_t(k)].objectAccepted != nullptr) return true;
  return false;
}

namespace {

const ReportSink& sinkOf(void* user) { return *static_cast<const ReportSink*>(user); }

// Calls writer.FUNCTION(writer.user, ...) for every writer that has it.
#define FAN_OUT(sink, function, ...)                                   \
  for (int k = 0; k < (sink).count; ++k) {                             \
    const ReportWriter& w = (sink).writers[std::size_t(k)];            \
    if (w.function != nullptr) w.function(w.user __VA_OPT__(, ) __VA_ARGS__); \
  }

void fanTagsJoined(void* user, uint32_t kept, uint32_t absorbed) { FAN_OUT(sinkOf(user), tagsJoined, kept, absorbed) }

void fanObjectEnded(void* user, const ObjectRecord& record, ObjectVerdict verdict, double length) {
  FAN_OUT(sinkOf(user), objectEnded, record, verdict, length)
}

void fanObjectAccepted(void* user, const ObjectMeasures& object) { FAN_OUT(sinkOf(user), objectAccepted, object) }

}  // namespace

TrackingObserver sinkObserver(const ReportSink& sink) {
  // an event no writer takes is not fanned out: the tracker skips it
  bool joins = false, ends = false;
  for (int k = 0; k < sink.count; ++k) {
    joins = joins || sink.writers[std::size_t(k)].tagsJoined != nullptr;
    ends = ends || sink.writers[std::size_t(k)].objectEnded != nullptr;
  }
  TrackingObserver observer;
  // The observer keeps the sink's address, not a copy, so the sink must outlive it and stay in
  // place. The cast only fits the pointer into user; sinkOf reads it back as const.
  observer.user = const_cast<ReportSink*>(&sink);
  if (joins) observer.tagsJoined = fanTagsJoined;
  if (ends) observer.objectEnded = fanObjectEnded;
  if (sinkWantsDetails(sink)) observer.objectAccepted = fanObjectAccepted;
  return observer;
}

// Calls writer.FUNCTION(writer.user, ...) for every writer that has it,
// until one returns an error number, which it returns.
#define FAN_OUT_UNTIL_ERROR(sink, function, ...)                                        \
  for (int k = 0; k < (sink).count; ++k) {                                              \
    const ReportWriter& w = (sink).writers[std::size_t(k)];                             \
    if (w.function == nullptr) continue;                                                \
    if (const int error = w.function(w.user __VA_OPT__(, ) __VA_ARGS__); error != 0) return error; \
  }                                                                                     \
  return 0;

// The first nonzero result ends the round: if the second of three writers returns 5, the third is
// not called and 5 is returned, though the first has already handled the event.
int sinkImageOpening(const ReportSink& sink) { FAN_OUT_UNTIL_ERROR(sink, imageOpening) }
int sinkBinaryLine(const ReportSink& sink, const uint64_t* row) { FAN_OUT_UNTIL_ERROR(sink, binaryLine, row) }
int sinkImageEnding(const ReportSink& sink, bool cut) { FAN_OUT_UNTIL_ERROR(sink, imageEnding, cut) }
// No result is collected from here on, so one writer cannot keep the event from those after it.
void sinkImageDropped(const ReportSink& sink) { FAN_OUT(sink, imageDropped) }
void sinkImageStarted(const ReportSink& sink) { FAN_OUT(sink, imageStarted) }
void sinkRowRead(const ReportSink& sink, uint32_t row, const uint8_t* bytes) { FAN_OUT(sink, rowRead, row, bytes) }
void sinkLineTracked(const ReportSink& sink, const AnalysisRun& run, const RunLine& runs) {
  FAN_OUT(sink, lineTracked, run, runs)
}
void sinkImageReported(const ReportSink& sink, const ImageResults& results) { FAN_OUT(sink, imageReported, results) }

#undef FAN_OUT
#undef FAN_OUT_UNTIL_ERROR
