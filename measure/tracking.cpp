// The line-by-line tracker.
//
// Memory: the 513 records of the stack and two small index lists on the C++
// stack; nothing is allocated. Time: the scan skips background sixteen
// columns at a time and visits object pixels once; joins, forks and closing
// cost work proportional to recordCount, and only on lines where they occur;
// compaction moves each surviving record once and relabels only the runs of
// the records that moved. Measured with build/bench/bench_tracking on a
// synthetic 5100 x 7000 stream of about 48 runs a line, thresholding,
// tracking and the line copies together: about 600 MP/s on one core.
//
// One object is always one object: besides the identity links (which decide
// where a record's measures go when it ends), every record carries the
// number of the 8-connected group it belongs to. Groups are joined whenever
// a run touches two records. When the last record of an identity chain ends
// while another record of its group is still open, its measures go to that
// record instead of being reported as an object of their own: identity links
// alone can lose the tie between a branch and its origin when the branch is
// later merged into a third record.
#include "measure/tracking.h"

#include <bit>
#include <cstring>

#include "core/state.h"
#include "measure/measures.h"

namespace {

inline uint64_t load4(const uint16_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

typedef uint16_t U16x8 __attribute__((vector_size(16)));

// Whether 32 values from p are all 0 (four vector loads, any alignment).
inline bool isZero32(const uint16_t* p) {
  U16x8 a, b, c, d;
  std::memcpy(&a, p, sizeof a);
  std::memcpy(&b, p + 8, sizeof b);
  std::memcpy(&c, p + 16, sizeof c);
  std::memcpy(&d, p + 24, sizeof d);
  const U16x8 any = a | b | c | d;
  uint64_t halves[2];
  std::memcpy(halves, &any, sizeof halves);
  return (halves[0] | halves[1]) == 0;
}

// Index of the first value from x that is not 0, or width + 1.
inline uint32_t firstNonzero(const uint16_t* line, uint32_t x, uint32_t width) {
  if constexpr (std::endian::native == std::endian::little) {
    for (; x + 3 <= width; x += 4) {
      const uint64_t word = load4(line + x);
      if (word != 0) return x + (uint32_t(__builtin_ctzll(word)) >> 4);
    }
  }
  while (x <= width && line[x] == 0) ++x;
  return x;
}

// Index of the first value from x that is not 1; the caller guarantees a
// 0 at width + 1, and the buffer's margin makes the word reads safe.
inline uint32_t firstNotOne(const uint16_t* line, uint32_t x) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t ones = 0x0001000100010001ull;
    for (;; x += 4) {
      const uint64_t word = load4(line + x) ^ ones;
      if (word != 0) return x + (uint32_t(__builtin_ctzll(word)) >> 4);
    }
  }
  while (line[x] == 1) ++x;
  return x;
}

// An ordered list of record indices (joins and forks).
struct IndexList {
  uint16_t items[stackRecords];
  int count = 0;
};

// Everything one call needs, read once from app.
struct Line {
  AnalysisRun& run;
  ObjectRecord* rec;
  uint16_t* prev;
  uint16_t* cur;
  uint32_t width;
  uint32_t number;       // currentLine
  bool positionColumns;  // extents merged in joins
  bool positionWanted;   // positionColumns and per-object output
  bool slopeWanted;      // slopeColumns and per-object output
  double halfPixelWidth, halfPixelHeight;
  ObjectRecord fresh;    // an initialised record
};

void markMerge(Line& t, int target, int other) {
  ObjectRecord* rec = t.rec;
  const int count = t.run.recordCount;
  rec[other].mergeGroup = uint16_t(target);
  rec[target].mergeGroup = uint16_t(target);
  rec[other].identity = rec[target].identity;
  for (int k = 2; k <= count; ++k)
    if (rec[k].mergeGroup == other) rec[k].mergeGroup = uint16_t(target);
  // so that the rest of the scan sees target there
  if (rec[other].prevLeft > 0)
    for (uint32_t j = rec[other].prevLeft; j <= rec[other].prevRight; ++j) t.prev[j] = uint16_t(target);
  // the two records touch: their groups are one object from now on
  const uint32_t joined = rec[target].group;
  const uint32_t absorbed = rec[other].group;
  if (joined != absorbed)
    for (int k = 2; k <= count; ++k)
      if (rec[k].group == absorbed) rec[k].group = joined;
}

// A record gets a second run on this line: a branch whose identity is the
// record. Returns the branch's index, 0 when the stack is full.
int startBranch(Line& t, int active, uint32_t left, uint32_t right) {
  const int branch = addRecord(t.run);
  if (branch == 0) return 0;
  ObjectRecord& b = t.rec[branch];
  b = t.fresh;
  b.curLeft = left;
  b.curRight = right;
  b.identity = uint16_t(active);
  b.group = t.rec[active].group;
  t.rec[active].splitGroup = uint16_t(active);
  b.splitGroup = uint16_t(active);
  if (t.positionWanted) {
    b.leftExtent = left;
    b.rightExtent = right;
    b.topLine = t.number;
  }
  return branch;
}

// Inserts k before the first listed record whose key is equal or greater.
template <typename Key>
void insertOrdered(IndexList& list, int k, Key key) {
  const uint32_t value = key(k);
  int at = list.count;
  for (int i = 0; i < list.count; ++i)
    if (key(list.items[i]) >= value) {
      at = i;
      break;
    }
  for (int i = list.count; i > at; --i) list.items[i] = list.items[i - 1];
  list.items[at] = uint16_t(k);
  ++list.count;
}

void resolveMerge(Line& t, int target) {
  ObjectRecord* rec = t.rec;
  const int count = t.run.recordCount;
  IndexList list;
  list.items[0] = uint16_t(target);
  list.count = 1;
  rec[target].mergeGroup = 0;
  for (int k = 2; k <= count; ++k) {
    if (rec[k].mergeGroup != target) continue;
    insertOrdered(list, k, [rec](int i) { return rec[i].prevLeft; });
    rec[k].mergeGroup = 0;
  }
  for (int i = 0; i < list.count; ++i) {
    const int e = list.items[i];
    for (int m = 2; m <= count; ++m)
      if (rec[m].identity == e) rec[m].identity = uint16_t(target);
  }
  ObjectRecord& tr = rec[target];
  if (t.positionColumns) {
    for (int i = 1; i < list.count; ++i) {
      const ObjectRecord& o = rec[list.items[i]];
      if (o.leftExtent < tr.leftExtent) tr.leftExtent = o.leftExtent;
      if (o.rightExtent > tr.rightExtent) tr.rightExtent = o.rightExtent;
      if (o.topLine < tr.topLine) tr.topLine = o.topLine;
    }
  }
  // Close the gaps between neighbouring previous runs: each gap is an
  // inverted record whose boundaries are the facing sides of its
  // neighbours; one closing step finishes them and joins them across the
  // gap's bottom.
  ObjectRecord gap = t.fresh;
  for (int i = 1; i < list.count; ++i) {
    const ObjectRecord& l = rec[list.items[i - 1]];
    const ObjectRecord& r = rec[list.items[i]];
    gap.curLeft = 0;
    gap.curRight = 0;
    gap.prevLeft = l.prevRight + 1;
    gap.prevRight = r.prevLeft - 1;
    gap.leftEndX = l.rightEndX;
    gap.leftEndY = l.rightEndY;
    gap.leftAnchorX = l.rightAnchorX;
    gap.leftAnchorY = l.rightAnchorY;
    gap.rightEndX = r.leftEndX;
    gap.rightEndY = r.leftEndY;
    gap.rightAnchorX = r.leftAnchorX;
    gap.rightAnchorY = r.leftAnchorY;
    boundaryStep(gap, t.number);
  }
  tr.perimeter += gap.perimeter;
  // the group's outer boundaries
  const ObjectRecord first = rec[list.items[0]];
  const ObjectRecord last = rec[list.items[list.count - 1]];
  tr.prevLeft = first.prevLeft;
  tr.leftEndX = first.leftEndX;
  tr.leftEndY = first.leftEndY;
  tr.leftAnchorX = first.leftAnchorX;
  tr.leftAnchorY = first.leftAnchorY;
  tr.prevRight = last.prevRight;
  tr.rightEndX = last.rightEndX;
  tr.rightEndY = last.rightEndY;
  tr.rightAnchorX = last.rightAnchorX;
  tr.rightAnchorY = last.rightAnchorY;
  // the others close in this line's last phase and fold in through identity
  for (int i = 0; i < list.count; ++i) {
    const int e = list.items[i];
    if (e == target) continue;
    rec[e].prevLeft = 0;
    rec[e].prevRight = 0;
  }
}

void resolveSplit(Line& t, int origin) {
  ObjectRecord* rec = t.rec;
  const int count = t.run.recordCount;
  IndexList list;
  list.items[0] = uint16_t(origin);
  list.count = 1;
  rec[origin].splitGroup = 0;
  for (int k = 2; k <= count; ++k) {
    if (rec[k].splitGroup != origin) continue;
    insertOrdered(list, k, [rec](int i) { return rec[i].curLeft; });
    rec[k].splitGroup = 0;
    rec[k].identity = uint16_t(origin);
  }
  {
    const ObjectRecord o = rec[origin];
    ObjectRecord& last = rec[list.items[list.count - 1]];
    last.prevRight = o.prevRight;
    last.rightEndX = o.rightEndX;
    last.rightEndY = o.rightEndY;
    last.rightAnchorX = o.rightAnchorX;
    last.rightAnchorY = o.rightAnchorY;
  }
  // share out the previous run at the middle of each gap; the inner
  // boundaries start from the fork point at the top of the current line
  const int32_t forkY = 2 * int32_t(t.number) - 1;
  for (int i = 1; i < list.count; ++i) {
    ObjectRecord& l = rec[list.items[i - 1]];
    ObjectRecord& r = rec[list.items[i]];
    const uint32_t m = l.curRight + r.curLeft;  // twice the middle of the gap
    if (m % 2 == 1) {
      l.prevRight = (m - 1) / 2;
      r.prevLeft = (m + 1) / 2;
    } else {
      l.prevRight = m / 2;
      r.prevLeft = m / 2;
    }
    l.rightEndX = l.rightAnchorX = int32_t(m);
    l.rightEndY = l.rightAnchorY = forkY;
    r.leftEndX = r.leftAnchorX = int32_t(m);
    r.leftEndY = r.leftAnchorY = forkY;
    r.pixelCount = int64_t(r.curRight) - int64_t(r.curLeft) + 1;
  }
}

void fold(Line& t, ObjectRecord& from, ObjectRecord& into) {
  into.pixelCount += from.pixelCount;
  into.perimeter += from.perimeter;
  if (t.positionWanted) {
    if (from.leftExtent < into.leftExtent) into.leftExtent = from.leftExtent;
    if (from.rightExtent > into.rightExtent) into.rightExtent = from.rightExtent;
    if (from.topLine < into.topLine) into.topLine = from.topLine;
  }
  if (t.slopeWanted) {
    into.sumX += from.sumX;
    into.sumY += from.sumY;
    into.sumXX += from.sumXX;
    into.sumYY += from.sumYY;
    into.sumXY += from.sumXY;
  }
}

inline bool hasRun(const ObjectRecord& r) { return r.curLeft > 0 || r.prevLeft > 0; }

void closeRecord(Line& t, int k) {
  ObjectRecord* rec = t.rec;
  const int count = t.run.recordCount;
  const int target = rec[k].identity;
  // records below k have already moved their current run into prevLeft
  if (target != 0 && target != k && target <= count && hasRun(rec[target])) {
    fold(t, rec[k], rec[target]);
    for (int m = 2; m <= count; ++m)
      if (rec[m].identity == k) rec[m].identity = uint16_t(target);
    initRecord(rec[k]);
    return;
  }
  int heir = 0;
  for (int m = 2; m <= count; ++m)
    if (m != k && rec[m].identity == k) {
      heir = m;
      break;
    }
  if (heir != 0) {
    rec[heir].identity = uint16_t(heir);
    fold(t, rec[k], rec[heir]);
    for (int m = 2; m <= count; ++m)
      if (rec[m].identity == k) rec[m].identity = uint16_t(heir);
    initRecord(rec[k]);
    return;
  }
  // The last record of its identity chain. If its group still has an open
  // record, the object goes on there.
  for (int m = 2; m <= count; ++m)
    if (m != k && rec[m].group == rec[k].group && hasRun(rec[m])) {
      fold(t, rec[k], rec[m]);
      initRecord(rec[k]);
      return;
    }
  finishObject(t.run, k);
  initRecord(rec[k]);
}

// Removes the records that ended on this line, keeping the others in order,
// and renames identities and the current line's labels to match.
void compact(Line& t) {
  ObjectRecord* rec = t.rec;
  const int count = t.run.recordCount;
  uint16_t newIndex[stackRecords];
  newIndex[0] = 0;
  newIndex[1] = 1;
  int removed = 0;
  for (int k = 2; k <= count; ++k) {
    newIndex[k] = uint16_t(k - removed);
    if (rec[k].prevLeft == 0) ++removed;
  }
  if (removed == 0) return;
  for (int k = 2; k <= count; ++k) {
    if (rec[k].prevLeft == 0) continue;
    const int to = newIndex[k];
    if (to != k) {
      rec[to] = rec[k];
      // the record's run on this line carries its label
      for (uint32_t j = rec[to].prevLeft; j <= rec[to].prevRight; ++j) t.cur[j] = uint16_t(to);
    }
  }
  const int newCount = count - removed;
  for (int k = 2; k <= newCount; ++k) {
    const uint16_t id = rec[k].identity;
    if (id >= 2 && id <= count) rec[k].identity = newIndex[id];
  }
  for (int k = newCount + 1; k <= count; ++k) initRecord(rec[k]);
  t.run.recordCount = newCount < 1 ? 1 : newCount;
}

}  // namespace

void trackLine(AnalysisRun& run, uint16_t* previous, uint16_t* current) {
  Line t{run, run.records.data(), previous, current, app.image.width, run.currentLine,
         app.settings.positionColumns, false, false, app.halfPixelWidth, app.halfPixelHeight, ObjectRecord()};
  const bool wanted = objectOutputWanted();
  t.positionWanted = app.settings.positionColumns && wanted;
  t.slopeWanted = app.settings.slopeColumns && wanted;
  initRecord(t.fresh);
  ObjectRecord* rec = t.rec;
  rec[0] = t.fresh;
  const uint32_t width = t.width;
  current[0] = 0;
  current[width + 1] = 0;

  // ---- phase 1: scan --------------------------------------------------------
  int64_t pixels = 0;
  bool joins = false, forks = false;  // whether phases 2 and 3 have work
  uint32_t x = 1;
  while (x <= width) {
    // background: thirty-two columns at a time, then to the first nonzero
    // value of a four-column word
    while (x + 31 <= width && isZero32(current + x)) x += 32;
    x = firstNonzero(current, x, width);
    if (x > width) break;
    if (current[x] != 1) {  // a label: the closing call after a flush
      ++x;
      continue;
    }
    const uint32_t left = x;
    x = firstNotOne(current, x);  // index width + 1 is 0
    const uint32_t right = x - 1;
    pixels += right - left + 1;

    // The objects above: for each pixel j the columns j - 1, j and (inside
    // the image) j + 1. One sweep over left - 1 to right + 1 meets the labels
    // in the same order; looking at a column again could only repeat a
    // merge just made, which changes nothing.
    int active = 0;
    const int count = run.recordCount;
    const uint32_t last = right < width ? right + 1 : right;
    for (uint32_t c = left - 1; c <= last; ++c) {
      const int v = previous[c];
      if (v < 2 || v > count) continue;
      if (active == 0) active = v;
      else if (v != active) {
        markMerge(t, active, v);
        joins = true;
      }
    }

    const int64_t length = int64_t(right) - int64_t(left) + 1;
    if (active == 0) {
      // a new object
      const int k = addRecord(run);
      if (k == 0) {
        run.objectPixelTotal += pixels;
        return;
      }
      ObjectRecord& r = rec[k];
      r = t.fresh;
      r.curLeft = left;
      r.curRight = right;
      r.pixelCount = length;
      r.topLine = t.number;
      r.leftExtent = left;
      r.rightExtent = right;
      // all four vertices at the top centre of the run
      const int32_t cx = int32_t(left + right);
      const int32_t cy = 2 * int32_t(t.number) - 1;
      r.leftAnchorX = r.rightAnchorX = r.leftEndX = r.rightEndX = cx;
      r.leftAnchorY = r.rightAnchorY = r.leftEndY = r.rightEndY = cy;
      r.identity = uint16_t(k);
      r.group = ++run.groupsMade;
      active = k;
    } else if (rec[active].curRight > 0) {
      // a second run of the same record
      active = startBranch(t, active, left, right);
      forks = true;
      if (active == 0) {
        run.objectPixelTotal += pixels;
        return;
      }
    } else {
      ObjectRecord& r = rec[active];
      r.curLeft = left;
      r.curRight = right;
      r.pixelCount += length;
      if (left < r.leftExtent) r.leftExtent = left;
      if (right > r.rightExtent) r.rightExtent = right;
    }

    ObjectRecord& r = rec[active];
    const uint16_t label = uint16_t(active);
    for (uint32_t j = left; j <= right; ++j) current[j] = label;
    if (t.slopeWanted) {
      const double yPos = double(uint64_t(t.number) * 2) * t.halfPixelHeight;
      for (uint32_t j = left; j <= right; ++j) {
        const double xPos = double(uint64_t(j) * 2) * t.halfPixelWidth;
        r.sumX += xPos;
        r.sumY += yPos;
        r.sumXX += xPos * xPos;
        r.sumYY += yPos * yPos;
        r.sumXY += xPos * yPos;
      }
    }
  }
  run.objectPixelTotal += pixels;
  int count = run.recordCount;
  if (count < 2) return;

  // ---- phase 2: joins ----------------------------------------------------
  if (joins)
    for (int k = 2; k <= count; ++k)
      if (rec[k].mergeGroup != 0) resolveMerge(t, rec[k].mergeGroup);

  // ---- phase 3: forks ------------------------------------------------------
  if (forks)
    for (int k = 2; k <= count; ++k)
      if (rec[k].splitGroup != 0) resolveSplit(t, rec[k].splitGroup);

  // ---- phase 4: boundaries, and the records that ended ---------------------
  for (int k = 2; k <= count; ++k) {
    ObjectRecord& r = rec[k];
    boundaryStep(r, t.number);
    if (r.curLeft == 0) closeRecord(t, k);
    r.prevLeft = r.curLeft;
    r.prevRight = r.curRight;
    r.curLeft = 0;
    r.curRight = 0;
  }

  // ---- phase 5: compaction ---------------------------------------------------
  compact(t);
}
