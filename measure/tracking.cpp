// The line-by-line tracker.
//
// It takes each line as its runs (measure/runs.h), found in the packed row
// by counting trailing zeros, and keeps the line above as runs labelled
// with their records: a run finds the records above it by walking the two
// sorted lists side by side, so a line costs its runs, not its pixels.
//
// A line's work follows its runs and its events, never the records of the
// stack: the records that had a run on the line above are those its runs
// name, the records that start on the line are listed as they start, and
// only those two lists are visited when the boundaries step and the records
// without a run end. Joins and forks visit only the records they listed
// (sorted, where they arrive out of order). Records keep their ids, so no
// run is relabelled and nothing is moved; an ended record's id is given
// again.
//
// One object is always one object: records that touch unite their object
// nodes (objects.h), whatever branches they came from, and an object ends
// when the last record pointing into its tree ends. Its sums are exact, so
// whichever record ends last and whichever object absorbs which, the
// measures are the same; the order of the reports is fixed by creation
// numbers: objects that end on one line go out in the order of their
// newest records, and of two objects that join the older one's tag stays.
#include "measure/tracking.h"

#include <algorithm>
#include <utility>

#include "measure/measures.h"

namespace {

// ---- the workspace of one line --------------------------------------------------

// Per-line work areas; one line is tracked at a time, so they are static.
// Those indexed by record id are as large as the stack's records.
struct Workspace {
  // phases 2 and 3: the records of each join or fork, in the order of the
  // scan (head per group, next per record; 0 ends a list)
  std::vector<uint32_t> listHead, listNext;
  // the index of each record's run in the previous line's runs
  std::vector<uint32_t> previousRunOf;
  // a join's or fork's records with their sort keys, and in order
  std::vector<std::pair<uint64_t, uint32_t>> sortKeys;
  std::vector<uint32_t> items;
  // the records given a mergeGroup (joins) and a splitGroup (forks) on this
  // line, each once, so that phases 2 and 3 visit only them
  std::vector<uint32_t> joining, forking;
  // the records with a run on the line above (as many as its runs), and
  // those that started on this one
  std::vector<uint32_t> above, started;
  // the objects whose last record ended on this line
  std::vector<uint32_t> ended;
  // each join of two objects on this line: the absorbed object's tag, and a
  // record of the object that took it in
  std::vector<std::pair<uint32_t, uint32_t>> joins;
  // a line left unfinished (the stack full): the lists above may be stale,
  // and the next image starts them afresh
  bool lineOpen = false;
};
Workspace work;

// Everything one call needs.
struct Line {
  AnalysisRun& run;
  ObjectRecord* rec;
  RunLine& prev;
  RunLine& cur;
  uint32_t number;       // currentLine
  bool slopeWanted;      // slopeColumns and per-object output
  ObjectRecord fresh;    // an initialised record
  bool joins = false, forks = false;  // whether phases 2 and 3 have work
  uint32_t aboveCount = 0;            // records with a run above (work.above)
};

// Room for every id a line can give: its runs may each start a record.
// Grown by half again at least, so that an image's growth costs a few
// copies; the stack's limit caps it.
void sizeWorkspace(AnalysisRun& run, uint32_t newRuns) {
  std::size_t need = std::size_t(run.recordCount) + 1 + newRuns;
  if (need > run.recordLimit) need = run.recordLimit;
  if (run.records.size() < need) {
    std::size_t size = std::max(need, run.records.size() + run.records.size() / 2);
    if (size > run.recordLimit) size = run.recordLimit;
    run.records.resize(size, freshRecord(run.settings));
  }
  const std::size_t size = run.records.size();
  if (run.moments.size() < size) run.moments.resize(size);
  if (work.listHead.size() < size) {
    work.listHead.resize(size, 0);
    work.listNext.resize(size, 0);
    work.previousRunOf.resize(size, 0);
  }
}

// ---- objects: the union-find ------------------------------------------------------

// The root of node x's tree, halving the path: every node on it is made to
// point two up. A node left with nothing pointing at it goes.
uint32_t findPath(AnalysisRun& run, uint32_t x) {
  ObjectNode* n = run.objects.data();
  while (n[x].parent != x) {
    const uint32_t p = n[x].parent;
    const uint32_t g = n[p].parent;
    if (g != p) {
      n[x].parent = g;
      ++n[g].refs;
      if (--n[p].refs == 0) {
        --n[g].refs;  // p no longer points at g
        run.freeObjects.push_back(p);
      }
    }
    x = g;
  }
  return x;
}

inline uint32_t findRoot(AnalysisRun& run, uint32_t x) {
  return run.objects[x].parent == x ? x : findPath(run, x);
}

// One reference to node x goes: a node nothing points at goes too, and a
// root nothing points at is an object that has ended.
void releaseObject(AnalysisRun& run, uint32_t x) {
  ObjectNode* n = run.objects.data();
  while (--n[x].refs == 0) {
    if (n[x].parent == x) {
      work.ended.push_back(x);
      return;
    }
    const uint32_t p = n[x].parent;
    run.freeObjects.push_back(x);
    x = p;
  }
}

void addMoments(Moments& into, const Moments& from) {
  into.sumJ += from.sumJ;
  into.sumI += from.sumI;
  into.sumJJ += from.sumJJ;
  into.sumII += from.sumII;
  into.sumIJ += from.sumIJ;
}

// A record's or an object's sums go into an object's.
template <typename From>
void addSums(ObjectNode& into, const From& from) {
  into.perimeter += from.perimeter;
  into.pixelCount += from.pixelCount;
  into.leftExtent = std::min(into.leftExtent, from.leftExtent);
  into.rightExtent = std::max(into.rightExtent, from.rightExtent);
  into.topLine = std::min(into.topLine, from.topLine);
}

// The objects of two records touch: one object from now on, the older
// (lower tag) one's.
void uniteObjects(Line& t, uint32_t target, uint32_t other) {
  AnalysisRun& run = t.run;
  if (t.rec[target].object == t.rec[other].object) return;  // branches of one object, mostly
  const uint32_t a = findRoot(run, t.rec[target].object);
  const uint32_t b = findRoot(run, t.rec[other].object);
  if (a == b) return;
  ObjectNode* n = run.objects.data();
  const uint32_t kept = n[a].tag < n[b].tag ? a : b;
  const uint32_t absorbed = kept == a ? b : a;
  n[absorbed].parent = kept;
  ++n[kept].refs;
  addSums(n[kept], n[absorbed]);
  addMoments(n[kept].moments, n[absorbed].moments);
  const uint32_t tag = n[absorbed].tag;
  const uint32_t refs = n[absorbed].refs;
  n[absorbed] = ObjectNode();
  n[absorbed].parent = kept;
  n[absorbed].refs = refs;
  n[absorbed].tag = tag;
  work.joins.emplace_back(tag, target);
}

// ---- phase 1: the runs of the line ----------------------------------------------

void setMergeGroup(ObjectRecord* rec, uint32_t k, uint32_t value) {
  if (rec[k].mergeGroup == 0) work.joining.push_back(k);
  rec[k].mergeGroup = value;
}

void markMerge(Line& t, uint32_t target, uint32_t other) {
  ObjectRecord* rec = t.rec;
  // Some record merges into other exactly when other leads a join of its
  // own (its mergeGroup is itself): a record is given a mergeGroup only
  // while that record leads, and a leader that merges elsewhere takes its
  // records along at once, here.
  const bool otherLeads = rec[other].mergeGroup == other;
  // target first: the records are listed as they join, so that a join's
  // list comes in the order of its runs above, the order it is resolved in
  if (rec[target].mergeGroup != target) setMergeGroup(rec, target, target);
  setMergeGroup(rec, other, target);
  if (otherLeads)
    for (const uint32_t k : work.joining)
      if (rec[k].mergeGroup == other) rec[k].mergeGroup = target;
  // so that the rest of the scan sees target there
  if (rec[other].prevLeft > 0) t.prev.runs[work.previousRunOf[other]].label = target;
  uniteObjects(t, target, other);
  t.joins = true;
}

// A record starts on this line with this run: its creation number, its
// object's reference, its moments from 0.
void startRecord(Line& t, uint32_t k, uint32_t object, uint32_t left, uint32_t right) {
  ObjectRecord& r = t.rec[k];
  r = t.fresh;
  r.curLeft = left;
  r.curRight = right;
  r.object = object;
  ++t.run.objects[object].refs;
  r.creation = ++t.run.recordsMade;
  r.leftExtent = left;
  r.rightExtent = right;
  r.topLine = t.number;
  if (t.slopeWanted) t.run.moments[k] = Moments();
  work.started.push_back(k);
}

// A record gets a second run on this line: a branch of the same object.
// Returns the branch's id, 0 when the stack is full.
uint32_t startBranch(Line& t, uint32_t active, uint32_t left, uint32_t right) {
  const uint32_t branch = addRecord(t.run);
  if (branch == 0) return 0;
  startRecord(t, branch, findRoot(t.run, t.rec[active].object), left, right);
  ObjectRecord& b = t.rec[branch];
  b.tag = t.rec[active].tag;
  if (t.rec[active].splitGroup == 0) work.forking.push_back(active);
  t.rec[active].splitGroup = active;
  b.splitGroup = active;
  work.forking.push_back(branch);
  t.forks = true;
  return branch;
}

// A run that touches no object above: a new record of a new object. 0 when
// the stack is full.
uint32_t startObject(Line& t, uint32_t left, uint32_t right) {
  const uint32_t k = addRecord(t.run);
  if (k == 0) return 0;
  const uint32_t tag = ++t.run.tagsMade;
  startRecord(t, k, addObject(t.run, tag), left, right);
  ObjectRecord& r = t.rec[k];
  r.pixelCount = int64_t(right) - int64_t(left) + 1;
  r.tag = tag;
  // all four vertices at the top centre of the run
  const int32_t cx = int32_t(left + right);
  const int32_t cy = 2 * int32_t(t.number) - 1;
  r.leftAnchorX = r.rightAnchorX = r.leftEndX = r.rightEndX = cx;
  r.leftAnchorY = r.rightAnchorY = r.leftEndY = r.rightEndY = cy;
  return k;
}

void continueRecord(ObjectRecord& r, uint32_t left, uint32_t right) {
  r.curLeft = left;
  r.curRight = right;
  r.pixelCount += int64_t(right) - int64_t(left) + 1;
  if (left < r.leftExtent) r.leftExtent = left;
  if (right > r.rightExtent) r.rightExtent = right;
}

// The sum of j and of j^2 for j from 1 to n.
inline uint64_t sumTo(uint64_t n) { return n * (n + 1) / 2; }
inline uint64_t sumSquaresTo(uint64_t n) { return n * (n + 1) * (2 * n + 1) / 6; }

// The run carries the record's label, and the record's moments take in its
// pixels (column j, line i), in closed form.
void labelRun(Line& t, Run& run, uint32_t active) {
  run.label = active;
  if (!t.slopeWanted) return;
  Moments& m = t.run.moments[active];
  const uint64_t i = t.number, count = run.right - run.left + 1;
  const uint64_t sumJ = sumTo(run.right) - sumTo(run.left - 1);
  m.sumJ += sumJ;
  m.sumI += i * count;
  m.sumJJ += sumSquaresTo(run.right) - sumSquaresTo(run.left - 1);
  m.sumII += i * i * count;
  m.sumIJ += i * sumJ;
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
    uint32_t active = 0;
    for (uint32_t q = p; q < aboveCount && above[q].left <= right + 1; ++q) {
      const uint32_t v = above[q].label;
      if (v < 2) continue;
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
// mergeGroup or splitGroup), its id onto the list of that value, in the
// order listed (the order of the scan); every value is itself a listed
// record. The joins and forks of a line are apart from each other, so the
// order in which they are resolved does not matter.
template <typename GroupOf>
void gatherLists(const std::vector<uint32_t>& listed, GroupOf groupOf) {
  for (const uint32_t k : listed) work.listHead[k] = 0;
  for (std::size_t i = listed.size(); i-- > 0;) {
    const uint32_t k = listed[i];
    const uint32_t g = groupOf(k);
    if (g == 0) continue;
    work.listNext[k] = work.listHead[g];
    work.listHead[g] = k;
  }
}

// The list of a join or fork into work.items: first its own record, then
// the members of its list, ordered by key as if each had been inserted
// before the first listed record whose key is equal or greater. Among equal
// keys the later one comes first, so the order is that of the keys with
// ties broken by the reverse order of arrival. The scan lists them in the
// order of their keys nearly always, and then nothing is sorted. Returns
// the list's length.
template <typename Key, typename Take>
std::size_t orderedList(uint32_t first, Key key, Take take) {
  std::vector<uint32_t>& items = work.items;
  items.clear();
  items.push_back(first);
  bool inOrder = true;
  uint32_t lastKey = key(first);
  for (uint32_t k = work.listHead[first]; k != 0; k = work.listNext[k]) {
    if (k == first) continue;
    take(k);
    items.push_back(k);
    const uint32_t kk = key(k);
    inOrder = inOrder && kk > lastKey;
    lastKey = kk;
  }
  if (inOrder) return items.size();
  std::vector<std::pair<uint64_t, uint32_t>>& keys = work.sortKeys;
  keys.clear();
  // key, then the reverse of the arrival
  for (const uint32_t k : items) keys.emplace_back(uint64_t(key(k)) << 32 | (0xFFFFFFFFu - uint32_t(keys.size())), k);
  std::sort(keys.begin(), keys.end());
  for (std::size_t i = 0; i < keys.size(); ++i) items[i] = keys[i].second;
  return items.size();
}

// The left boundary of one record becomes the right one of another, or the
// reverse: the vertex pairs of a side.
struct SideVertices {
  int32_t endX, endY, anchorX, anchorY;
};
inline SideVertices leftSide(const ObjectRecord& r) { return {r.leftEndX, r.leftEndY, r.leftAnchorX, r.leftAnchorY}; }
inline SideVertices rightSide(const ObjectRecord& r) {
  return {r.rightEndX, r.rightEndY, r.rightAnchorX, r.rightAnchorY};
}
inline void setLeft(ObjectRecord& r, const SideVertices& s) {
  r.leftEndX = s.endX;
  r.leftEndY = s.endY;
  r.leftAnchorX = s.anchorX;
  r.leftAnchorY = s.anchorY;
}
inline void setRight(ObjectRecord& r, const SideVertices& s) {
  r.rightEndX = s.endX;
  r.rightEndY = s.endY;
  r.rightAnchorX = s.anchorX;
  r.rightAnchorY = s.anchorY;
}

void resolveMerge(Line& t, uint32_t target) {
  ObjectRecord* rec = t.rec;
  rec[target].mergeGroup = 0;
  const std::size_t n = orderedList(
      target, [rec](uint32_t i) { return rec[i].prevLeft; }, [rec](uint32_t k) { rec[k].mergeGroup = 0; });
  const std::vector<uint32_t>& items = work.items;
  // Close the gaps between neighbouring previous runs: each gap is an
  // inverted record whose boundaries are the facing sides of its
  // neighbours; one closing step finishes them and joins them across the
  // gap's bottom.
  ObjectRecord gap = t.fresh;
  for (std::size_t i = 1; i < n; ++i) {
    const ObjectRecord& l = rec[items[i - 1]];
    const ObjectRecord& r = rec[items[i]];
    gap.curLeft = 0;
    gap.curRight = 0;
    gap.prevLeft = l.prevRight + 1;
    gap.prevRight = r.prevLeft - 1;
    setLeft(gap, rightSide(l));
    setRight(gap, leftSide(r));
    boundaryStep(t.run.steps, gap, t.number);
  }
  ObjectRecord& tr = rec[target];
  tr.perimeter += gap.perimeter;
  // the group's outer boundaries
  const ObjectRecord& first = rec[items[0]];
  const ObjectRecord& last = rec[items[n - 1]];
  const SideVertices outerLeft = leftSide(first), outerRight = rightSide(last);
  const uint32_t prevLeft = first.prevLeft, prevRight = last.prevRight;
  tr.prevLeft = prevLeft;
  tr.prevRight = prevRight;
  setLeft(tr, outerLeft);
  setRight(tr, outerRight);
  // the others end in this line's last phase, their sums going to the object
  for (std::size_t i = 0; i < n; ++i) {
    const uint32_t e = items[i];
    if (e == target) continue;
    rec[e].prevLeft = 0;
    rec[e].prevRight = 0;
  }
}

// Phase 2: every join, in the order of its lowest record.
void resolveJoins(Line& t) {
  ObjectRecord* rec = t.rec;
  const std::vector<uint32_t>& joining = work.joining;
  gatherLists(joining, [rec](uint32_t k) { return rec[k].mergeGroup; });
  for (const uint32_t k : joining)
    if (rec[k].mergeGroup != 0) resolveMerge(t, rec[k].mergeGroup);
}

void resolveSplit(Line& t, uint32_t origin) {
  ObjectRecord* rec = t.rec;
  rec[origin].splitGroup = 0;
  const std::size_t n = orderedList(
      origin, [rec](uint32_t i) { return rec[i].curLeft; }, [rec](uint32_t k) { rec[k].splitGroup = 0; });
  const std::vector<uint32_t>& items = work.items;
  {
    const ObjectRecord& o = rec[origin];
    const uint32_t prevRight = o.prevRight;
    const SideVertices right = rightSide(o);
    ObjectRecord& last = rec[items[n - 1]];
    last.prevRight = prevRight;
    setRight(last, right);
  }
  // share out the previous run at the middle of each gap; the inner
  // boundaries start from the fork point at the top of the current line
  const int32_t forkY = 2 * int32_t(t.number) - 1;
  for (std::size_t i = 1; i < n; ++i) {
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
    const SideVertices fork{int32_t(m), forkY, int32_t(m), forkY};
    setRight(l, fork);
    setLeft(r, fork);
    r.pixelCount = int64_t(r.curRight) - int64_t(r.curLeft) + 1;
  }
}

// Phase 3: every fork, in the order of its lowest record.
void resolveForks(Line& t) {
  ObjectRecord* rec = t.rec;
  const std::vector<uint32_t>& forking = work.forking;
  gatherLists(forking, [rec](uint32_t k) { return rec[k].splitGroup; });
  for (const uint32_t k : forking)
    if (rec[k].splitGroup != 0) resolveSplit(t, rec[k].splitGroup);
}

// After joins of objects: each absorbed tag is told joined to the tag its
// object has now, and every record of the line takes its object's tag.
void tellJoins(Line& t) {
  AnalysisRun& run = t.run;
  const TrackingObserver* observer = run.observer;
  for (const auto& [absorbed, record] : work.joins) {
    const uint32_t kept = run.objects[findRoot(run, t.rec[record].object)].tag;
    if (observer != nullptr && observer->tagsJoined != nullptr) observer->tagsJoined(observer->user, kept, absorbed);
  }
  for (uint32_t i = 0; i < t.aboveCount; ++i) {
    const uint32_t k = work.above[i];
    t.rec[k].tag = run.objects[findRoot(run, t.rec[k].object)].tag;
  }
  for (const uint32_t k : work.started) t.rec[k].tag = run.objects[findRoot(run, t.rec[k].object)].tag;
}

// ---- phase 4: boundaries, and the records that ended ---------------------------------

// Record k has no run on this line: its sums go to its object, and its id
// is given again. The object ends when nothing points into it any more.
void closeRecord(Line& t, uint32_t k) {
  AnalysisRun& run = t.run;
  const ObjectRecord& r = run.records[k];
  const uint32_t root = findRoot(run, r.object);
  ObjectNode& o = run.objects[root];
  addSums(o, r);
  if (t.slopeWanted) addMoments(o.moments, run.moments[k]);
  // an object that ends now has all its records end on this line
  if (o.endLine != t.number) o.endKey = 0;
  o.endLine = t.number;
  o.endKey = std::max(o.endKey, r.creation);
  releaseObject(run, r.object);
  freeRecord(run, k);
}

// Each record's boundaries step to its run on this line; a record without
// one ends; the current runs become the previous ones.
inline void stepRecords(Line& t, const uint32_t* records, std::size_t n) {
  ObjectRecord* rec = t.rec;
  const bool reversed = t.run.reversedOrder;
  for (std::size_t i = 0; i < n; ++i) {
    const uint32_t k = records[reversed ? n - 1 - i : i];
    ObjectRecord& r = rec[k];
    if (!boundaryStepIdle(r)) boundaryStep(t.run.steps, r, t.number);
    if (r.curLeft == 0) {
      closeRecord(t, k);
      continue;
    }
    r.prevLeft = r.curLeft;
    r.prevRight = r.curRight;
    r.curLeft = 0;
    r.curRight = 0;
  }
}

// The objects that ended on this line, in the order of their newest
// records: measured, reported, and their nodes given again.
void finishObjects(Line& t) {
  std::vector<uint32_t>& ended = work.ended;
  if (ended.empty()) return;
  AnalysisRun& run = t.run;
  const ObjectNode* n = run.objects.data();
  std::sort(ended.begin(), ended.end(), [n](uint32_t a, uint32_t b) { return n[a].endKey < n[b].endKey; });
  for (const uint32_t k : ended) {
    finishObject(run, run.objects[k]);
    run.freeObjects.push_back(k);
  }
  ended.clear();
}

}  // namespace

void trackRuns(AnalysisRun& run, RunLine& previous, RunLine& current) {
  if (work.lineOpen || run.currentLine <= 1) work.ended.clear();  // a new image, or the last line was left in its scan
  sizeWorkspace(run, current.count);
  Line t{run, run.records.data(), previous, current, run.currentLine,
         run.settings.slopeColumns && run.detailsWanted, freshRecord(run.settings)};
  // every run above is a live record's, and every live record has one
  if (work.above.size() < previous.count) work.above.resize(previous.capacity);
  uint32_t* const above = work.above.data();
  uint32_t* const runOf = work.previousRunOf.data();
  uint32_t aboveCount = 0;
  for (uint32_t i = 0; i < previous.count; ++i) {
    const uint32_t label = previous.runs[i].label;
    if (label < 2) continue;  // never: the tracker labelled every run
    runOf[label] = i;
    above[aboveCount++] = label;
  }
  t.aboveCount = aboveCount;
  work.started.clear();
  work.joining.clear();
  work.forking.clear();
  work.joins.clear();
  work.lineOpen = true;

  if (!scanRuns(t)) return;
  work.lineOpen = false;
  if (t.joins) resolveJoins(t);
  if (t.forks) resolveForks(t);
  if (!work.joins.empty()) tellJoins(t);
  const uint32_t* started = work.started.data();
  const std::size_t startedCount = work.started.size();
  if (run.reversedOrder) stepRecords(t, started, startedCount);
  stepRecords(t, above, aboveCount);
  if (!run.reversedOrder) stepRecords(t, started, startedCount);
  finishObjects(t);
}
