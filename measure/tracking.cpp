// The line-by-line tracker.
//
// It takes each line as its runs (measure/runs.h), found in the packed row
// by counting trailing zeros, and keeps the line above as runs labelled
// with their records: a run finds the records above it by walking the two
// sorted lists side by side, so a line costs its runs, not its pixels.
//
// Memory: the 4097 records of the stack and a static workspace of about
// 4.5 MB (index lists, 4097-bit record sets, the group table), of which a
// line touches only what its records reach; nothing is allocated. Time:
// every step costs at most n log n in the n records of the line: joins and
// forks sort their lists (in order already, mostly) instead of inserting
// into them, and visit only the records they listed; the identities a join
// renames are renamed in one pass; the records a closing record hands its
// measures to are found in bit sets (one word per 64 records of the line)
// instead of by a search of the stack; the boundary step is skipped for a
// record whose run did not move while its sides are open; without a join
// the group numbers stand. Compaction moves the survivors down in blocks
// and relabels the line's runs. Measured with build/bench/bench_tracking on
// a synthetic 5100 x 7000 stream of about 48 runs a line (runs, tracking and
// the binary operations, without the reading and thresholding): about
// 2600 MP/s on one core without an operation, 2000 to 4500 with one.
//
// One object is always one object: besides the identity links (which decide
// where a record's measures go when it ends), every record carries the
// number of the 8-connected group it belongs to. Groups are joined whenever
// a run touches two records. When the last record of an identity chain ends
// while another record of its group is still open, its measures go to that
// record instead of being reported as an object of their own: identity links
// alone can lose the tie between a branch and its origin when the branch is
// later merged into a third record. Group numbers live for one line in a
// union-find table; before the records are finished they are renumbered
// 1, 2, ... in the order of the records, so the table never outgrows three
// stacks' worth of numbers.
#include "measure/tracking.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/state.h"
#include "measure/measures.h"

namespace {

// ---- the workspace of one line --------------------------------------------------

// Sets of record indices 0 to 4096, of 65 words each, of which a line uses
// only those that reach its record count (`used`, set when the line's sets
// are prepared): a line of 48 records clears and searches one word a set.
constexpr int setWords = (stackRecords + 63) / 64;
int setWordsUsed = setWords;

// One set.
struct RecordSet {
  uint64_t words[setWords];

  void clear() { std::memset(words, 0, sizeof(uint64_t) * std::size_t(setWordsUsed)); }
  void add(int k) { words[k >> 6] |= uint64_t(1) << (k & 63); }
  void remove(int k) { words[k >> 6] &= ~(uint64_t(1) << (k & 63)); }
};

// A set for every record index (or group number), stored word by word: word
// w of set k is words[w][k], so that clearing the sets of a line's n records
// clears n consecutive words for each word used, and a set is found by
// going down a column.
struct RecordSets {
  uint64_t words[setWords][stackRecords];

  // Empties sets first to last.
  void clear(int first, int last) {
    if (last < first) return;
    for (int w = 0; w < setWordsUsed; ++w)
      std::memset(&words[w][first], 0, sizeof(uint64_t) * std::size_t(last - first + 1));
  }
  void add(int k, int member) { words[member >> 6][k] |= uint64_t(1) << (member & 63); }
  void remove(int k, int member) { words[member >> 6][k] &= ~(uint64_t(1) << (member & 63)); }
  // The lowest member of set k that is also in `also` (every index when
  // also is nullptr), other than skip, or 0.
  int first(int k, int skip, const RecordSet* also = nullptr) const {
    for (int w = 0; w < setWordsUsed; ++w) {
      uint64_t bits = words[w][k];
      if (also != nullptr) bits &= also->words[w];
      if ((skip >> 6) == w) bits &= ~(uint64_t(1) << (skip & 63));
      if (bits != 0) return w * 64 + std::countr_zero(bits);
    }
    return 0;
  }
};

// Group numbers in use during one line: those of the records at its start
// (1 to recordCount after the renumbering) and one for each new object.
constexpr int groupNumbers = 3 * stackRecords;

// Per-line work areas; one line is tracked at a time, so they are static.
struct Workspace {
  // phase 1: how many records have each index as their mergeGroup
  uint16_t mergeMembers[stackRecords];
  // phases 2 and 3: the records of each join or fork, in index order
  // (head per group, next per record; 0 ends a list)
  uint16_t listHead[stackRecords];
  uint16_t listNext[stackRecords];
  // phase 2: the identity each listed record's dependants take
  uint16_t renameTo[stackRecords];
  // a join's or fork's records with their sort keys
  uint64_t sortKeys[stackRecords];
  // groups: union-find parents, and the new numbers of the renumbering
  uint32_t groupParent[groupNumbers];
  uint32_t groupRenumbered[groupNumbers];
  uint32_t groupTag[stackRecords + 1];  // the tag of each renumbered group
  // phase 4, built at the first record that ends: for each index the
  // records whose identity it is, for each group its records, and the
  // records that still have a run (on this line or, once finished, on it
  // as their previous run)
  bool closingReady;
  // a join's or fork's records in order, and compaction's new indices
  // (here rather than on the stack: 8 KB each)
  uint16_t items[stackRecords];
  uint16_t newIndex[stackRecords];
  RecordSets dependants;
  RecordSets groupRecords;
  RecordSet withRun;
  // the index of each record's run in the previous line's runs
  uint32_t previousRunOf[stackRecords];
  // the records given a mergeGroup (joins) and a splitGroup (forks) on this
  // line, each once, so that phases 2 and 3 visit only them
  uint16_t joining[stackRecords];
  uint16_t forking[stackRecords];
  int joiningCount, forkingCount;
  // the records that ended on this line, in index order
  uint16_t closedList[stackRecords];
  // a line left unfinished (the stack full): the counts and lists above may
  // be stale, and the next line starts them afresh
  bool lineOpen;
  // whether the union-find table holds a join not yet renumbered away
  bool parentsJoined;
};
Workspace work;

// Everything one call needs, read once from app.
struct Line {
  AnalysisRun& run;
  ObjectRecord* rec;
  RunLine& prev;
  RunLine& cur;
  uint32_t number;       // currentLine
  bool positionColumns;  // extents merged in joins
  bool positionWanted;   // positionColumns and per-object output
  bool slopeWanted;      // slopeColumns and per-object output
  double halfPixelWidth, halfPixelHeight;
  ObjectRecord fresh;    // an initialised record
  bool joins = false, forks = false;  // whether phases 2 and 3 have work
  int closed = 0;                     // records that ended on this line
};

// ---- groups ----------------------------------------------------------------------

uint32_t groupRoot(uint32_t g) {
  uint32_t* parent = work.groupParent;
  while (parent[g] != g) {
    parent[g] = parent[parent[g]];
    g = parent[g];
  }
  return g;
}

uint32_t newGroup(AnalysisRun& run) {
  const uint32_t g = ++run.groupsMade;
  work.groupParent[g] = g;
  return g;
}

// Every record's group becomes its root, numbered 1, 2, ... in the order of
// the records (only equality of groups matters); the table starts afresh.
// After joins the records of a group take the tag of its first record, and
// the observer hears of every other tag it absorbs.
void renumberGroups(AnalysisRun& run, bool joined) {
  ObjectRecord* rec = run.records.data();
  const uint32_t used = run.groupsMade;
  for (uint32_t g = 0; g <= used; ++g) work.groupRenumbered[g] = 0;
  uint32_t next = 0;
  const TrackingObserver* observer = run.observer;
  for (int k = 2; k <= run.recordCount; ++k) {
    const uint32_t g = rec[k].group;
    if (g == 0 || g > used) continue;
    const uint32_t root = joined ? groupRoot(g) : g;
    if (work.groupRenumbered[root] == 0) {
      work.groupRenumbered[root] = ++next;
      work.groupTag[next] = rec[k].tag;
    }
    rec[k].group = work.groupRenumbered[root];
    const uint32_t tag = work.groupTag[rec[k].group];
    if (joined && rec[k].tag != tag) {
      const uint32_t absorbed = rec[k].tag;
      // every record of the absorbed object is in this group
      for (int m = k; m <= run.recordCount; ++m)
        if (rec[m].tag == absorbed) rec[m].tag = tag;
      if (observer != nullptr && observer->tagsJoined != nullptr) observer->tagsJoined(observer->user, tag, absorbed);
    }
  }
  for (uint32_t g = 0; g <= next; ++g) work.groupParent[g] = g;
  if (joined) work.parentsJoined = false;
  run.groupsMade = next;
}

// ---- phase 1: the runs of the line ----------------------------------------------

void setMergeGroup(ObjectRecord* rec, int k, int value) {
  if (rec[k].mergeGroup == 0 && value != 0) work.joining[work.joiningCount++] = uint16_t(k);
  if (rec[k].mergeGroup != 0) --work.mergeMembers[rec[k].mergeGroup];
  if (value != 0) ++work.mergeMembers[value];
  rec[k].mergeGroup = uint16_t(value);
}

void markMerge(Line& t, int target, int other) {
  ObjectRecord* rec = t.rec;
  // target first: the records are listed as they join, and a scan from left
  // to right then lists them mostly in index order
  setMergeGroup(rec, target, target);
  setMergeGroup(rec, other, target);
  rec[other].identity = rec[target].identity;
  // the records that merged into other merge into target (all are listed)
  if (work.mergeMembers[other] != 0)
    for (int i = 0; i < work.joiningCount; ++i)
      if (rec[work.joining[i]].mergeGroup == other) setMergeGroup(rec, work.joining[i], target);
  // so that the rest of the scan sees target there
  if (rec[other].prevLeft > 0) t.prev.runs[work.previousRunOf[other]].label = uint32_t(target);
  // the two records touch: their groups are one object from now on
  const uint32_t joined = groupRoot(rec[target].group);
  const uint32_t absorbed = groupRoot(rec[other].group);
  if (joined != absorbed) work.groupParent[absorbed] = joined;
  work.parentsJoined = true;
  t.joins = true;
}

// A record gets a second run on this line: a branch whose identity is the
// record. Returns the branch's index, 0 when the stack is full.
int startBranch(Line& t, int active, uint32_t left, uint32_t right) {
  const int branch = addRecord(t.run);
  if (branch == 0) return 0;
  ObjectRecord& b = t.rec[branch];
  b = t.fresh;
  if (t.slopeWanted) t.run.slopes[std::size_t(branch)] = SlopeSums();
  b.curLeft = left;
  b.curRight = right;
  b.identity = uint16_t(active);
  b.group = t.rec[active].group;
  b.tag = t.rec[active].tag;
  if (t.rec[active].splitGroup == 0) work.forking[work.forkingCount++] = uint16_t(active);
  t.rec[active].splitGroup = uint16_t(active);
  b.splitGroup = uint16_t(active);
  work.forking[work.forkingCount++] = uint16_t(branch);
  if (t.positionWanted) {
    b.leftExtent = left;
    b.rightExtent = right;
    b.topLine = t.number;
  }
  t.forks = true;
  return branch;
}

// A run that touches no object above: a new record. 0 when the stack is full.
int startObject(Line& t, uint32_t left, uint32_t right) {
  const int k = addRecord(t.run);
  if (k == 0) return 0;
  ObjectRecord& r = t.rec[k];
  r = t.fresh;
  if (t.slopeWanted) t.run.slopes[std::size_t(k)] = SlopeSums();
  r.curLeft = left;
  r.curRight = right;
  r.pixelCount = int64_t(right) - int64_t(left) + 1;
  r.tag = ++t.run.tagsMade;
  r.topLine = t.number;
  r.leftExtent = left;
  r.rightExtent = right;
  // all four vertices at the top centre of the run
  const int32_t cx = int32_t(left + right);
  const int32_t cy = 2 * int32_t(t.number) - 1;
  r.leftAnchorX = r.rightAnchorX = r.leftEndX = r.rightEndX = cx;
  r.leftAnchorY = r.rightAnchorY = r.leftEndY = r.rightEndY = cy;
  r.identity = uint16_t(k);
  r.group = newGroup(t.run);
  return k;
}

void continueRecord(ObjectRecord& r, uint32_t left, uint32_t right) {
  r.curLeft = left;
  r.curRight = right;
  r.pixelCount += int64_t(right) - int64_t(left) + 1;
  if (left < r.leftExtent) r.leftExtent = left;
  if (right > r.rightExtent) r.rightExtent = right;
}

// The run carries the record's label, and the record's sums take in its
// pixels.
void labelRun(Line& t, Run& run, int active) {
  run.label = uint32_t(active);
  if (!t.slopeWanted) return;
  SlopeSums& r = t.run.slopes[std::size_t(active)];
  const double yPos = double(uint64_t(t.number) * 2) * t.halfPixelHeight;
  for (uint32_t j = run.left; j <= run.right; ++j) {
    const double xPos = double(uint64_t(j) * 2) * t.halfPixelWidth;
    r.sumX += xPos;
    r.sumY += yPos;
    r.sumXX += xPos * xPos;
    r.sumYY += yPos * yPos;
    r.sumXY += xPos * yPos;
  }
}

// Connects each run of the current line to the records above it, walking
// the two sorted lists of runs side by side. false: the stack is full (the
// pixels seen are still counted).
bool scanRuns(Line& t) {
  AnalysisRun& run = t.run;
  Run* const above = t.prev.runs.get();
  const uint32_t aboveCount = t.prev.count;
  int64_t pixels = 0;
  uint32_t p = 0;  // the first run above that may touch the current one
  for (uint32_t i = 0; i < t.cur.count; ++i) {
    Run& current = t.cur.runs[i];
    const uint32_t left = current.left, right = current.right;
    pixels += right - left + 1;
    // The runs above that touch columns left - 1 to right + 1 (8-neighbours),
    // in column order: the labels a sweep over those columns would meet,
    // each once. A run above may touch the next current run too, so the walk
    // restarts at the first that reaches left - 1.
    while (p < aboveCount && above[p].right + 1 < left) ++p;
    int active = 0;
    const int count = run.recordCount;
    for (uint32_t q = p; q < aboveCount && above[q].left <= right + 1; ++q) {
      const int v = int(above[q].label);
      if (v < 2 || v > count) continue;
      if (active == 0) active = v;
      else if (v != active) markMerge(t, active, v);
    }

    if (active == 0) active = startObject(t, left, right);
    else if (t.rec[active].curRight > 0) active = startBranch(t, active, left, right);
    else continueRecord(t.rec[active], left, right);
    if (active == 0) {
      run.objectPixelTotal += pixels;
      return false;
    }
    labelRun(t, current, active);
  }
  run.objectPixelTotal += pixels;
  return true;
}

// ---- phases 2 and 3: joins and forks -----------------------------------------------

// Gathers, for every listed record (those with a nonzero group field,
// mergeGroup or splitGroup), its index onto the list of that value, in
// index order; the listed records are sorted first. Every value is itself
// a listed record.
template <typename GroupOf>
void gatherLists(uint16_t* listed, int n, GroupOf groupOf) {
  if (!std::is_sorted(listed, listed + n)) std::sort(listed, listed + n);  // mostly in order already
  for (int i = 0; i < n; ++i) work.listHead[listed[i]] = 0;
  for (int i = n - 1; i >= 0; --i) {
    const int k = listed[i];
    const int g = groupOf(k);
    if (g == 0) continue;
    work.listNext[k] = work.listHead[g];
    work.listHead[g] = uint16_t(k);
  }
}

// The list of a join or fork: first its own record, then the members of
// its list, ordered by key as if each had been inserted before the first
// listed record whose key is equal or greater. Among equal keys the later
// one comes first, so the order is that of the keys with ties broken by
// the reverse order of arrival. Returns the list's length.
template <typename Key, typename Take>
int orderedList(int first, Key key, Take take, uint16_t* items) {
  int n = 0;
  auto push = [&](int k) {
    // key, then the reverse of the arrival, then the index itself
    work.sortKeys[n] = uint64_t(key(k)) << 32 | uint64_t(0xFFFF - n) << 16 | uint64_t(k);
    ++n;
  };
  push(first);
  for (int k = work.listHead[first]; k != 0; k = work.listNext[k]) {
    if (k == first) continue;
    take(k);
    push(k);
  }
  // the records mostly arrive in order already
  if (!std::is_sorted(work.sortKeys, work.sortKeys + n)) std::sort(work.sortKeys, work.sortKeys + n);
  for (int i = 0; i < n; ++i) items[i] = uint16_t(work.sortKeys[i] & 0xFFFF);
  return n;
}

void resolveMerge(Line& t, int target) {
  ObjectRecord* rec = t.rec;
  uint16_t* const items = work.items;
  rec[target].mergeGroup = 0;
  const int n = orderedList(
      target, [rec](int i) { return rec[i].prevLeft; }, [rec](int k) { rec[k].mergeGroup = 0; }, items);
  // the records whose identity is a listed one take target instead, all
  // in one pass once every join of the line is resolved
  for (int i = 0; i < n; ++i) work.renameTo[items[i]] = uint16_t(target);
  ObjectRecord& tr = rec[target];
  if (t.positionColumns) {
    for (int i = 1; i < n; ++i) {
      const ObjectRecord& o = rec[items[i]];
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
  for (int i = 1; i < n; ++i) {
    const ObjectRecord& l = rec[items[i - 1]];
    const ObjectRecord& r = rec[items[i]];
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
  const ObjectRecord first = rec[items[0]];
  const ObjectRecord last = rec[items[n - 1]];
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
  for (int i = 0; i < n; ++i) {
    const int e = items[i];
    if (e == target) continue;
    rec[e].prevLeft = 0;
    rec[e].prevRight = 0;
  }
}

// Phase 2: every join, in the order of its lowest record.
void resolveJoins(Line& t) {
  ObjectRecord* rec = t.rec;
  const int count = t.run.recordCount;
  uint16_t* const joining = work.joining;
  const int n = work.joiningCount;
  gatherLists(joining, n, [rec](int k) { return int(rec[k].mergeGroup); });
  for (int i = 0; i < n; ++i)
    if (rec[joining[i]].mergeGroup != 0) resolveMerge(t, rec[joining[i]].mergeGroup);
  for (int m = 2; m <= count; ++m) {
    const uint16_t id = rec[m].identity;
    if (id <= count && work.renameTo[id] != 0) rec[m].identity = work.renameTo[id];
  }
  // renameTo and mergeMembers are set only at listed records
  for (int i = 0; i < n; ++i) work.renameTo[joining[i]] = work.mergeMembers[joining[i]] = 0;
}

void resolveSplit(Line& t, int origin) {
  ObjectRecord* rec = t.rec;
  uint16_t* const items = work.items;
  rec[origin].splitGroup = 0;
  const int n = orderedList(
      origin, [rec](int i) { return rec[i].curLeft; },
      [rec, origin](int k) {
        rec[k].splitGroup = 0;
        rec[k].identity = uint16_t(origin);
      },
      items);
  {
    const ObjectRecord o = rec[origin];
    ObjectRecord& last = rec[items[n - 1]];
    last.prevRight = o.prevRight;
    last.rightEndX = o.rightEndX;
    last.rightEndY = o.rightEndY;
    last.rightAnchorX = o.rightAnchorX;
    last.rightAnchorY = o.rightAnchorY;
  }
  // share out the previous run at the middle of each gap; the inner
  // boundaries start from the fork point at the top of the current line
  const int32_t forkY = 2 * int32_t(t.number) - 1;
  for (int i = 1; i < n; ++i) {
    ObjectRecord& l = rec[items[i - 1]];
    ObjectRecord& r = rec[items[i]];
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

// Phase 3: every fork, in the order of its lowest record.
void resolveForks(Line& t) {
  ObjectRecord* rec = t.rec;
  uint16_t* const forking = work.forking;
  const int n = work.forkingCount;
  gatherLists(forking, n, [rec](int k) { return int(rec[k].splitGroup); });
  for (int i = 0; i < n; ++i)
    if (rec[forking[i]].splitGroup != 0) resolveSplit(t, rec[forking[i]].splitGroup);
}

// ---- phase 4: boundaries, and the records that ended ---------------------------------

// Record `from`'s measures go into record `to`'s.
void fold(Line& t, int from, int to) {
  const ObjectRecord& f = t.rec[from];
  ObjectRecord& into = t.rec[to];
  into.pixelCount += f.pixelCount;
  into.perimeter += f.perimeter;
  if (t.positionWanted) {
    if (f.leftExtent < into.leftExtent) into.leftExtent = f.leftExtent;
    if (f.rightExtent > into.rightExtent) into.rightExtent = f.rightExtent;
    if (f.topLine < into.topLine) into.topLine = f.topLine;
  }
  if (t.slopeWanted) {
    const SlopeSums& a = t.run.slopes[std::size_t(from)];
    SlopeSums& b = t.run.slopes[std::size_t(to)];
    b.sumX += a.sumX;
    b.sumY += a.sumY;
    b.sumXX += a.sumXX;
    b.sumYY += a.sumYY;
    b.sumXY += a.sumXY;
  }
}

inline bool hasRun(const ObjectRecord& r) { return r.curLeft > 0 || r.prevLeft > 0; }

inline bool isRecordIndex(uint32_t value, int count) { return value >= 2 && int(value) <= count; }

// The sets of phase 4, from the records as they stand when the first
// record of the line ends.
void prepareClosing(Line& t) {
  ObjectRecord* rec = t.rec;
  const int count = t.run.recordCount;
  setWordsUsed = (count >> 6) + 1;
  work.dependants.clear(2, count);
  work.groupRecords.clear(1, int(t.run.groupsMade));
  work.withRun.clear();
  for (int k = 2; k <= count; ++k) {
    if (isRecordIndex(rec[k].identity, count)) work.dependants.add(rec[k].identity, k);
    if (rec[k].group != 0 && int(rec[k].group) <= count) work.groupRecords.add(int(rec[k].group), k);
    if (hasRun(rec[k])) work.withRun.add(k);
  }
  work.closingReady = true;
}

void setIdentity(Line& t, int m, int value) {
  const int count = t.run.recordCount;
  ObjectRecord& r = t.rec[m];
  if (isRecordIndex(r.identity, count)) work.dependants.remove(r.identity, m);
  if (isRecordIndex(uint32_t(value), count)) work.dependants.add(value, m);
  r.identity = uint16_t(value);
}

// Every record whose identity is k takes `to` instead.
void handDependants(Line& t, int k, int to) {
  ObjectRecord* rec = t.rec;
  for (int w = 0; w < setWordsUsed; ++w) {
    uint64_t bits = work.dependants.words[w][k];
    if (bits == 0) continue;
    work.dependants.words[w][to] |= bits;
    work.dependants.words[w][k] = 0;
    for (; bits != 0; bits &= bits - 1) rec[w * 64 + std::countr_zero(bits)].identity = uint16_t(to);
  }
}

// k leaves every set; compaction removes it at the end of the line (a
// record is written afresh when it starts, so its fields are left as they
// are).
void dropRecord(Line& t, int k) {
  ObjectRecord& r = t.rec[k];
  if (isRecordIndex(r.identity, t.run.recordCount)) work.dependants.remove(r.identity, k);
  if (r.group != 0 && int(r.group) <= t.run.recordCount) work.groupRecords.remove(int(r.group), k);
  work.withRun.remove(k);
}

void closeRecord(Line& t, int k) {
  if (!work.closingReady) prepareClosing(t);
  ObjectRecord* rec = t.rec;
  const int count = t.run.recordCount;
  const int target = rec[k].identity;
  // records below k have already moved their current run into prevLeft
  if (target != 0 && target != k && target <= count && hasRun(rec[target])) {
    fold(t, k, target);
    handDependants(t, k, target);
    dropRecord(t, k);
    return;
  }
  const int heir = work.dependants.first(k, k);
  if (heir != 0) {
    setIdentity(t, heir, heir);
    fold(t, k, heir);
    handDependants(t, k, heir);
    dropRecord(t, k);
    return;
  }
  // The last record of its identity chain. If its group still has an open
  // record, the object goes on there.
  const uint32_t group = rec[k].group;
  const int open =
      group != 0 && int(group) <= count ? work.groupRecords.first(int(group), k, &work.withRun) : 0;
  if (open != 0) {
    fold(t, k, open);
    dropRecord(t, k);
    return;
  }
  finishObject(t.run, k);
  dropRecord(t, k);
}

// Each record's boundaries step to its run on this line; records without
// one end; the current runs become the previous ones.
void finishLine(Line& t) {
  ObjectRecord* rec = t.rec;
  const int count = t.run.recordCount;
  work.closingReady = false;
  for (int k = 2; k <= count; ++k) {
    ObjectRecord& r = rec[k];
    if (!boundaryStepIdle(r)) boundaryStep(r, t.number);
    if (r.curLeft == 0) {
      closeRecord(t, k);
      work.closedList[t.closed++] = uint16_t(k);
    }
    r.prevLeft = r.curLeft;
    r.prevRight = r.curRight;
    r.curLeft = 0;
    r.curRight = 0;
  }
}

// ---- phase 5: compaction -----------------------------------------------------------

// Removes the records that ended on this line, keeping the others in order,
// and renames identities and the current line's labels to match.
void compact(Line& t) {
  const int removed = t.closed;
  if (removed == 0) return;
  ObjectRecord* rec = t.rec;
  const int count = t.run.recordCount;
  const uint16_t* const closed = work.closedList;  // ascending
  uint16_t* const newIndex = work.newIndex;
  newIndex[0] = 0;
  newIndex[1] = 1;
  // Record k's new index is k less the closed records below it: those up to
  // the first closed one keep theirs, and those after the i-th closed one
  // up to the next (that one included) lose i + 1. The survivors between two
  // closed records move down as one block.
  for (int k = 2; k <= closed[0]; ++k) newIndex[k] = uint16_t(k);
  for (int i = 0; i < removed; ++i) {
    const int from = closed[i] + 1;
    const int last = i + 1 < removed ? closed[i + 1] - 1 : count;  // the block's last survivor
    const int shift = i + 1;
    for (int k = from; k <= last + (i + 1 < removed ? 1 : 0); ++k) newIndex[k] = uint16_t(k - shift);
    if (from > last) continue;
    const std::size_t records = std::size_t(last - from + 1);
    std::memmove(&rec[from - shift], &rec[from], sizeof(ObjectRecord) * records);
    if (t.slopeWanted)
      std::memmove(&t.run.slopes[std::size_t(from - shift)], &t.run.slopes[std::size_t(from)], sizeof(SlopeSums) * records);
  }
  // every run of the line is a live record's, and carries its new index
  for (uint32_t i = 0; i < t.cur.count; ++i) t.cur.runs[i].label = newIndex[t.cur.runs[i].label];
  const int newCount = count - removed;
  for (int k = 2; k <= newCount; ++k) {
    const uint16_t id = rec[k].identity;
    if (id >= 2 && id <= count) rec[k].identity = newIndex[id];
  }
  t.run.recordCount = newCount < 1 ? 1 : newCount;
}

}  // namespace

void trackRuns(AnalysisRun& run, RunLine& previous, RunLine& current) {
  Line t{run, run.records.data(), previous, current, run.currentLine,
         app.settings.positionColumns, false, false, app.halfPixelWidth, app.halfPixelHeight, ObjectRecord()};
  const bool wanted = run.detailsWanted;
  t.positionWanted = app.settings.positionColumns && wanted;
  t.slopeWanted = app.settings.slopeColumns && wanted;
  initRecord(t.fresh);
  run.records[0] = t.fresh;
  // the group numbers of the records at the start of the line stand alone;
  // a stack left by an abandoned line is renumbered first
  if (run.groupsMade > uint32_t(stackRecords)) renumberGroups(run, false);
  if (work.parentsJoined || run.currentLine <= 1) {
    for (uint32_t g = 0; g <= run.groupsMade; ++g) work.groupParent[g] = g;
    work.parentsJoined = false;
  }
  for (uint32_t i = 0; i < previous.count; ++i) {
    const uint32_t label = previous.runs[i].label;
    if (label < uint32_t(stackRecords)) work.previousRunOf[label] = i;
  }
  if (work.lineOpen) {  // the last line was left in its scan
    std::fill(std::begin(work.mergeMembers), std::end(work.mergeMembers), uint16_t(0));
    std::fill(std::begin(work.renameTo), std::end(work.renameTo), uint16_t(0));
  }
  work.joiningCount = work.forkingCount = 0;
  work.lineOpen = true;

  if (!scanRuns(t)) return;
  work.lineOpen = false;
  if (run.recordCount < 2) {
    run.groupsMade = 0;
    return;
  }
  if (t.joins) resolveJoins(t);
  if (t.forks) resolveForks(t);
  // Without a join the groups keep their numbers when every one is still
  // a record index (closing looks them up as such); only equal numbers
  // matter, so numbering them afresh would change nothing.
  if (t.joins || run.groupsMade > uint32_t(run.recordCount)) renumberGroups(run, t.joins);
  finishLine(t);
  compact(t);
}
