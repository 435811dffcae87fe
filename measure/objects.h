// The tracker's object records, the objects they belong to, and the object
// stack of one image's analysis with the driver's running totals.
//
// A record follows one branch of an object down the image, one run a line.
// Records live in slots with stable ids: index 0 is scratch, index 1 is
// never used (a label 1 would read as an unlabelled object pixel), live
// records hold any ids from 2 up. A record keeps its id from its first line
// to its last; the id of a record that ended goes on a free list and is
// given to the next record that starts, so the runs of a line are never
// relabelled and nothing is moved.
//
// The objects are a union-find over object ids of their own: each record
// names an object node, nodes of objects that touched point to the object
// that absorbed them, and the root holds the object's sums. A node counts
// the records and nodes that point at it; a root whose count drops to 0 is
// an object that has ended, and a non-root one is freed.
//
// Every sum is exact: pixel counts, extents and the fit's moments are
// integers, and the perimeter adds each segment length in fixed point
// (StepLengths::fractionBits), so no number depends on the order in which
// records are visited, folded or merged.
//
// The stack grows as the image needs it. Between lines every live record
// has a run on the line just tracked, so there are at most (width + 1) / 2
// of them; within a line the records that end on it are still open beside
// the new ones, at most one per column. The stack stops at stackLimit
// records (a memory limit, below); only a line that needs more raises the
// collision.
#pragma once

#include <cstdint>
#include <vector>

#include "core/settingsrecord.h"

// What the tracker and the measures need of the settings and the image,
// given to resetObjectStack for each image.
struct TrackerSettings {
  uint32_t width = 0, height = 0;  // the image's, in pixels
  // half a pixel's width and height in length units (0.5 / resolution)
  double halfPixelWidth = 0.5, halfPixelHeight = 0.5;
  bool positionColumns = false, slopeColumns = false;
  double minObjectArea = 0.01;      // square length units
  double minLengthWidthRatio = 3.0;
};

// The tracker's settings of an image of these sizes and scale, measured with
// these settings.
inline TrackerSettings trackerSettingsFor(uint32_t width, uint32_t height, double halfPixelWidth,
                                          double halfPixelHeight, const Settings& settings) {
  TrackerSettings s;
  s.width = width;
  s.height = height;
  s.halfPixelWidth = halfPixelWidth;
  s.halfPixelHeight = halfPixelHeight;
  s.positionColumns = settings.positionColumns;
  s.slopeColumns = settings.slopeColumns;
  s.minObjectArea = settings.minObjectArea;
  s.minLengthWidthRatio = settings.minLengthWidthRatio;
  return s;
}

// A perimeter in fixed point: length x 2^fractionBits, as an integer.
using FixedLength = unsigned __int128;

// Integer moments of a set of pixels (column j, line i): enough for the
// least-squares fit. They fit 64 bits for every image the program takes
// (32759 x 65535 pixels).
struct Moments {
  uint64_t sumJ = 0, sumI = 0, sumJJ = 0, sumII = 0, sumIJ = 0;
};

// The fields every line touches come first: the boundary step's
// (vertices, runs, perimeter) and the pixel count.
struct ObjectRecord {
  // boundary vertices in doubled coordinates: (X / 2, Y / 2) in pixel units,
  // pixel (j, i) centred at (j, i); 32 bits, as 2 x 65536 lines do not fit 16
  int32_t leftAnchorX = 0, leftAnchorY = 0;   // left boundary: vertex before the last
  int32_t rightAnchorX = 0, rightAnchorY = 0;
  int32_t leftEndX = 0, leftEndY = 0;         // left boundary: last vertex
  int32_t rightEndX = 0, rightEndY = 0;
  uint32_t prevLeft = 0, prevRight = 0;  // run on the previous line; 0 = none
  uint32_t curLeft = 0, curRight = 0;    // run on the current line; 0 = none yet
  FixedLength perimeter = 0;             // this record's boundary so far
  int64_t pixelCount = 0;
  uint32_t leftExtent = 0, rightExtent = 0;  // columns
  uint32_t topLine = 0;
  uint32_t splitGroup = 0;  // during one line: the record this one split from
  uint32_t mergeGroup = 0;  // during one line: the record this one merges into
  uint32_t object = 0;      // the object node this record belongs to (0: none)
  // Creation number: records are numbered 1, 2, ... as they start, in the
  // order of the scan. Where several objects end on one line they are
  // reported in the order of their newest records, oldest first.
  uint32_t creation = 0;
  // The object's number for the observers of the tracking: given to a new
  // object, taken by its branches; when objects join, every record carries
  // the oldest one's from the end of that line. Never given twice in one
  // image; 0 = no record.
  uint32_t tag = 0;
};

// One object of the union-find; the sums are the root's, taken in from
// each record as it ends and from each object it absorbs.
struct ObjectNode {
  uint32_t parent = 0;  // itself for a root
  uint32_t refs = 0;    // records and nodes that point here
  uint32_t tag = 0;     // a root's: its oldest object's tag
  // the newest creation number among its records that ended on endLine
  uint32_t endKey = 0, endLine = 0;
  FixedLength perimeter = 0;
  int64_t pixelCount = 0;
  uint32_t leftExtent = 0, rightExtent = 0, topLine = 0;
  Moments moments;
};

// The lengths of the short boundary steps for one image's pixel size, in
// length units and in fixed point.
constexpr uint32_t tableSteps = 32;
struct StepLengths {
  double halfPixelWidth = 0.5, halfPixelHeight = 0.5;
  // Each step length is a multiple of 2^-fractionBits: the smallest one,
  // half a pixel's width or height, has 53 significant bits from there up,
  // and the longest perimeter an image can have still fits 128 bits.
  int fractionBits = 64;
  double length[tableSteps][tableSteps];
  FixedLength fixed[tableSteps][tableSteps];
};

// Told of joins and ends while tracking (measure/measures.h).
struct TrackingObserver;

// The most records (ids 0 to stackLimit - 1) the stack may hold, so that
// every label fits the 16 bits of a line buffer: the widest image the
// program accepts (32759 pixels) needs at most 32762. At 112 bytes a
// record, 112 an object node, 40 its moments and 16 of the line's
// workspace, a full stack takes about 18 MB.
constexpr uint32_t stackLimit = 1u << 16;

// Lowers the limit of the stacks reset from now on (to see what a full
// stack does with small images); stackLimit restores it.
void limitObjectStack(uint32_t records);

// From the next reset on, the tracker visits the records of a line in the
// reverse order and gives the oldest free ids first: other ids, another
// order of ends, folds and frees, and the same outputs to the last bit (a
// check of their independence from that order).
void reverseTrackerOrder(bool reversed);

// The driver's state of one image's analysis.
struct AnalysisRun {
  TrackerSettings settings;
  StepLengths steps;
  // the records by id, and each record's moments at the same id (written
  // only when the slopes are measured); grown as the image needs them
  std::vector<ObjectRecord> records;
  std::vector<Moments> moments;
  std::vector<uint32_t> freeRecords;  // ids of records that ended, to be given again
  std::vector<ObjectNode> objects;    // object nodes by id; 0 unused
  std::vector<uint32_t> freeObjects;
  int recordCount = 1;        // highest record id given in this image; 1 = none yet
  uint32_t liveRecords = 0;   // records open now
  uint32_t recordLimit = stackLimit;  // set by resetObjectStack
  bool reversedOrder = false;         // set by resetObjectStack (reverseTrackerOrder)
  uint32_t currentLine = 0;   // number of the line being tracked (1 = top)
  int64_t objectPixelTotal = 0;  // object pixels seen, minus those of ignored objects
  int64_t acceptedPixels = 0;    // pixels of accepted objects
  // the objects the size filters ignored: how many, their pixels, area and length
  uint32_t ignoredCount = 0;
  int64_t ignoredPixels = 0;
  double ignoredArea = 0.0, ignoredLength = 0.0;
  uint32_t objectCount = 0;      // accepted objects
  double totalPerimeter = 0.0, totalLength = 0.0, totalArea = 0.0;
  uint32_t tagsMade = 0;      // the last tag given to a new object
  uint32_t recordsMade = 0;   // the last creation number given
  bool stackFull = false;   // a new record did not fit: the image cannot be tracked further
  const TrackingObserver* observer = nullptr;  // nullptr: none; kept by resetObjectStack
  // the accepted objects' positions and fits are measured for the observer
  // (a per-object output); kept by resetObjectStack
  bool detailsWanted = false;
};

// ---- records -------------------------------------------------------------

// A fresh record: every field 0, leftExtent := width, rightExtent := 0,
// topLine := height, so that the first minimum and maximum replace them.
ObjectRecord freshRecord(const TrackerSettings& settings);

// Starts an image: no record, no object, the totals and currentLine 0,
// stackFull false, the step lengths of its pixel size. The memory of the
// last image is kept for the next.
void resetObjectStack(AnalysisRun& run, const TrackerSettings& settings);

// ---- capacity ------------------------------------------------------------

// The capacity test: the id of a new record (one that ended before, or the
// next above recordCount), or 0 with run.stackFull set, after
// reportStackFull, when recordLimit records are open or no memory is left.
uint32_t addRecord(AnalysisRun& run);

// Record id ended: its id is given again (the record is written afresh
// when it starts).
inline void freeRecord(AnalysisRun& run, uint32_t id) {
  run.freeRecords.push_back(id);
  --run.liveRecords;
}

// A new object node (a root, refs 0) of this tag, or 0 when no memory is
// left (run.stackFull set, after reportStackFull).
uint32_t addObject(AnalysisRun& run, uint32_t tag);

// The stack is full: raises the collision report (noticeCollision, with the
// limit); the run's stackFull says so to the driver.
void reportStackFull(const AnalysisRun& run);
