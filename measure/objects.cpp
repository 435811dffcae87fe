#include "measure/objects.h"

#include <algorithm>

#include "core/state.h"
#include "measure/measures.h"

void initRecord(ObjectRecord& record) {
  record = ObjectRecord();
  record.leftExtent = app.image.width;
  record.rightExtent = 0;
  record.topLine = app.image.height;
}

void resetObjectStack(AnalysisRun& run) {
  // the records above highestUsed were never written since the last reset
  const int used = std::max(run.highestUsed, 1);
  for (int k = 0; k <= used; ++k) {
    initRecord(run.records[std::size_t(k)]);
    run.slopes[std::size_t(k)] = SlopeSums();
  }
  run.highestUsed = 1;
  run.recordCount = 1;
  run.currentLine = 0;
  run.objectPixelTotal = 0;
  run.acceptedPixels = 0;
  run.ignoredCount = 0;
  run.ignoredPixels = 0;
  run.ignoredArea = run.ignoredLength = 0.0;
  run.objectCount = 0;
  run.totalPerimeter = 0.0;
  run.totalLength = 0.0;
  run.totalArea = 0.0;
  run.groupsMade = 0;
  run.tagsMade = 0;
  run.stackFull = false;
  prepareDistances();
}

int addRecord(AnalysisRun& run) {
  if (run.recordCount >= stackCapacity) {
    run.stackFull = true;
    reportStackFull();
    return 0;
  }
  ++run.recordCount;
  if (run.recordCount > run.highestUsed) run.highestUsed = run.recordCount;
  return run.recordCount;
}

void reportStackFull() {
  // the boxed " Collision! " form is the interactive program's notice hook
  showNotice(noticeCollision, stackCapacity, 1);
}
