/*
 * Hands out and takes back the numbered slots in which one image's records and object nodes live.
 * resetObjectStack has to run before the first addRecord or addObject, since it sets the limit,
 * the order and the counters they work from. Both reuse freed ids before going on to new ones, and
 * addRecord answers 0 once no slot is left.
 */
#include "measure/objects.h"

#include <algorithm>

#include "core/notices.h"
#include "measure/measures.h"

ObjectRecord freshRecord(const TrackerSettings& settings) {
  ObjectRecord record;
  record.leftExtent = settings.width;
  record.rightExtent = 0;
  record.topLine = settings.height;
  return record;
}

namespace {
uint32_t limitInForce = stackLimit;
bool reversedInForce = false;
}  // namespace

void reverseTrackerOrder(bool reversed) { reversedInForce = reversed; }

// The floor of 3 leaves room for one record, id 2, since ids stay below the limit.
void limitObjectStack(uint32_t records) { limitInForce = records < 3 ? 3 : records > stackLimit ? stackLimit : records; }

void resetObjectStack(AnalysisRun& run, const TrackerSettings& settings) {
  run.settings = settings;
  run.recordLimit = limitInForce;
  run.reversedOrder = reversedInForce;
  prepareStepLengths(run.steps, settings);
  // ids 0 (scratch) and 1 (never used) are there from the start; the
  // records above recordCount are written afresh when they start
  if (run.records.size() < 2) run.records.resize(2);
  run.records[0] = run.records[1] = freshRecord(settings);
  run.freeRecords.clear();
  // Node 0 is a placeholder, so addObject's first id is 1 and 0 can mean no object.
  run.objects.assign(1, ObjectNode());
  run.freeObjects.clear();
  run.recordCount = 1;
  run.liveRecords = 0;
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
  run.tagsMade = 0;
  run.recordsMade = 0;
  run.stackFull = false;
}

// Does not grow run.records: the caller must have sized it past the next id, or the stack counts
// as full even below recordLimit.
uint32_t addRecord(AnalysisRun& run) {
  uint32_t id = 0;
  if (!run.freeRecords.empty()) {
    // the id freed last, or (reversed) the one freed longest ago of those
    // still free
    uint32_t& taken = run.reversedOrder ? run.freeRecords.front() : run.freeRecords.back();
    id = taken;
    // The last entry fills the gap, which avoids shifting the list; if the last one was taken,
    // this changes nothing.
    taken = run.freeRecords.back();
    run.freeRecords.pop_back();
  } else if (uint32_t(run.recordCount) + 1 < run.recordLimit && uint32_t(run.recordCount) + 1 < run.records.size()) {
    id = uint32_t(++run.recordCount);
  } else {
    run.stackFull = true;
    reportStackFull(run);
    return 0;
  }
  ++run.liveRecords;
  return id;
}

uint32_t addObject(AnalysisRun& run, uint32_t tag) {
  uint32_t id = 0;
  if (!run.freeObjects.empty()) {
    id = run.freeObjects.back();
    run.freeObjects.pop_back();
  } else {
    id = uint32_t(run.objects.size());
    run.objects.emplace_back();
  }
  // Bound only after emplace_back, which may move the nodes and leave earlier references dangling.
  ObjectNode& n = run.objects[id];
  n = ObjectNode();
  n.parent = id;
  n.tag = tag;
  n.leftExtent = run.settings.width;
  n.topLine = run.settings.height;
  return id;
}

// With the default limit of 65536 the notice gets 65535, the highest id possible.
void reportStackFull(const AnalysisRun& run) {
  // the boxed " Collision! " form is the interactive program's notice hook
  showNotice(noticeCollision, run.recordLimit - 1, 1);
}
