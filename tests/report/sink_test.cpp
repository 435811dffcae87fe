// The report sink: events reach the writers in the order they were added,
// only the writers that have the function, an error stops the fan-out at
// the writer that failed, and the tracker's view fans out the same way.
#include <gtest/gtest.h>

#include <string>

#include "report/sink.h"

namespace {

// A writer that logs its events as "NAME:event" and may fail.
struct Logged {
  std::string name;
  std::string* log = nullptr;
  int failWith = 0;  // the error number its fallible events return
};

void note(void* user, const char* event) {
  Logged& w = *static_cast<Logged*>(user);
  *w.log += w.name + ":" + event + " ";
}

ReportWriter loggedWriter(Logged& logged, bool withObjects) {
  ReportWriter w;
  w.user = &logged;
  w.imageOpening = [](void* user) {
    note(user, "opening");
    return static_cast<Logged*>(user)->failWith;
  };
  w.imageStarted = [](void* user) { note(user, "started"); };
  w.binaryLine = [](void* user, const uint64_t*) {
    note(user, "line");
    return static_cast<Logged*>(user)->failWith;
  };
  w.tagsJoined = [](void* user, uint32_t, uint32_t) { note(user, "joined"); };
  if (withObjects) w.objectAccepted = [](void* user, const ObjectMeasures&) { note(user, "object"); };
  w.imageDropped = [](void* user) { note(user, "dropped"); };
  w.imageReported = [](void* user, const ImageResults&) { note(user, "reported"); };
  return w;
}

}  // namespace

TEST(ReportSink, FansOutInOrderAndStopsAtAnError) {
  std::string log;
  Logged first{"a", &log}, second{"b", &log};
  ReportSink sink;
  EXPECT_FALSE(sinkWantsDetails(sink));
  ASSERT_TRUE(addReportWriter(sink, loggedWriter(first, false)));
  EXPECT_FALSE(sinkWantsDetails(sink));  // no writer takes the objects
  ASSERT_TRUE(addReportWriter(sink, loggedWriter(second, true)));
  EXPECT_TRUE(sinkWantsDetails(sink));

  EXPECT_EQ(0, sinkImageOpening(sink));
  sinkImageStarted(sink);
  const uint64_t line[2] = {2, 0};  // column 1
  EXPECT_EQ(0, sinkBinaryLine(sink, line));
  sinkImageReported(sink, ImageResults());
  EXPECT_EQ("a:opening b:opening a:started b:started a:line b:line a:reported b:reported ", log);

  // the tracker's events through the observer the sink gives
  log.clear();
  const TrackingObserver observer = sinkObserver(sink);
  observer.tagsJoined(observer.user, 2, 3);
  observer.objectAccepted(observer.user, ObjectMeasures());
  EXPECT_EQ("a:joined b:joined b:object ", log);
  // an event no writer takes is not asked for: the tracker skips it
  EXPECT_EQ(nullptr, observer.objectEnded);
  EXPECT_EQ(nullptr, sinkObserver(ReportSink()).tagsJoined);

  // the first failure is returned and the writers after it are not called
  log.clear();
  first.failWith = 28;
  EXPECT_EQ(28, sinkBinaryLine(sink, line));
  sinkImageDropped(sink);
  EXPECT_EQ("a:line a:dropped b:dropped ", log);
}

TEST(ReportSink, HoldsAFixedNumberOfWriters) {
  ReportSink sink;
  for (int k = 0; k < maxReportWriters; ++k) EXPECT_TRUE(addReportWriter(sink, ReportWriter()));
  EXPECT_FALSE(addReportWriter(sink, ReportWriter()));
  EXPECT_EQ(maxReportWriters, sink.count);
}
