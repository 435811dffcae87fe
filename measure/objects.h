// The tracker's object records and the object stack of one image's
// analysis, with the driver's running totals.
//
// The stack holds 4097 records: index 0 is scratch (the run being scanned),
// index 1 is never used (in a current line the value 1 marks an object
// pixel not yet labelled, so no label may be 1), live records are packed at
// 2 to recordCount. Labels written into line buffers are record indices.
// Only the records an image has used are touched: a page of a few hundred
// objects side by side keeps to the first few hundred records (tens of
// KiB), and a dense scan or noise at a wide threshold may use all 4096
// (about 600 KiB) before the stack is full.
#pragma once

#include <array>
#include <cstdint>

// The fields every line touches come first, in the record's first 64
// bytes: the boundary step's (perimeter, vertices, runs) and the pixel
// count; then the scan's extents and the links of joins and forks; the
// The slope sums, which only a per-object output with slopes needs, are
// kept beside the records (AnalysisRun::slopes), so that a record is 96
// bytes.
struct ObjectRecord {
  double perimeter = 0.0;   // boundary length so far, in length units
  // boundary vertices in doubled coordinates: (X / 2, Y / 2) in pixel units,
  // pixel (j, i) centred at (j, i); 32 bits, as 2 x 65536 lines do not fit 16
  int32_t leftAnchorX = 0, leftAnchorY = 0;   // left boundary: vertex before the last
  int32_t rightAnchorX = 0, rightAnchorY = 0;
  int32_t leftEndX = 0, leftEndY = 0;         // left boundary: last vertex
  int32_t rightEndX = 0, rightEndY = 0;
  uint32_t prevLeft = 0, prevRight = 0;  // run on the previous line; 0 = none
  uint32_t curLeft = 0, curRight = 0;    // run on the current line; 0 = none yet
  int64_t pixelCount = 0;
  uint32_t leftExtent = 0, rightExtent = 0;  // columns
  uint32_t topLine = 0;
  uint16_t splitGroup = 0;  // during one line: the record this one split from
  uint16_t mergeGroup = 0;  // during one line: the record this one merges into
  uint16_t identity = 0;    // the record that stands for the whole object
  // The 8-connected object this record belongs to, as far as the lines seen
  // so far show it: records that have ever touched share one group, whatever
  // their identity links say. 0 = no record.
  uint32_t group = 0;
  // The object's number for the observers of the tracking, which group
  // numbers (renumbered every line) cannot be: given to a new object, taken
  // by its branches, and one number for all records of a group once they
  // have joined. Never given twice in one image; 0 = no record.
  uint32_t tag = 0;
};

// A record's sums over its pixels for the least-squares fit, in length units.
struct SlopeSums {
  double sumX = 0, sumY = 0, sumXX = 0, sumYY = 0, sumXY = 0;
};

// Told of joins and ends while tracking (measure/measures.h).
struct TrackingObserver;

constexpr int stackRecords = 4097;
constexpr int stackCapacity = 4096;  // highest index a live record may have

// The driver's state of one image's analysis.
struct AnalysisRun {
  std::array<ObjectRecord, stackRecords> records;
  // each record's sums, at the same index; written only when the slopes are
  // measured (detailsWanted and the slope columns), from 0 when a record
  // starts
  std::array<SlopeSums, stackRecords> slopes;
  int recordCount = 1;        // highest index in use; 1 = no live record
  int highestUsed = 1;        // highest index used in this image: the records a reset must reinitialise
  uint32_t currentLine = 0;   // number of the line being tracked (1 = top)
  int64_t objectPixelTotal = 0;  // object pixels seen, minus those of ignored objects
  int64_t acceptedPixels = 0;    // pixels of accepted objects
  // the objects the size filters ignored: how many, their pixels, area and length
  uint32_t ignoredCount = 0;
  int64_t ignoredPixels = 0;
  double ignoredArea = 0.0, ignoredLength = 0.0;
  uint32_t objectCount = 0;      // accepted objects
  double totalPerimeter = 0.0, totalLength = 0.0, totalArea = 0.0;
  uint32_t groupsMade = 0;  // the last group number given to a new object
  uint32_t tagsMade = 0;    // the last tag given to a new object
  bool stackFull = false;   // a new record did not fit: the image cannot be tracked further
  const TrackingObserver* observer = nullptr;  // nullptr: none; kept by resetObjectStack
  // the accepted objects' positions and fits are measured for the observer
  // (a per-object output); kept by resetObjectStack
  bool detailsWanted = false;
};

// ---- records -------------------------------------------------------------

// Resets one record: every field 0, leftExtent := width, rightExtent := 0,
// topLine := height, so that the first minimum and maximum replace them.
void initRecord(ObjectRecord& record);

// Every record reset, recordCount 1, the totals and currentLine 0, stackFull false.
void resetObjectStack(AnalysisRun& run);

// ---- capacity ------------------------------------------------------------

// The capacity test: the index of a new record at recordCount + 1, or 0
// with run.stackFull set, after reportStackFull, when recordCount is
// already stackCapacity.
int addRecord(AnalysisRun& run);

// The stack is full: raises the collision report (noticeCollision); the
// run's stackFull says so to the driver.
void reportStackFull();
