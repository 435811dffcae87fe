#include "report/traits.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/bitrows.h"
#include "core/numbers.h"
#include "core/state.h"
#include "image/tiffwriter.h"
#include "platform/os/system.h"
#include "measure/maskbytes.h"
#include "measure/skeletongraph.h"
#include "image/imagepass.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr uint32_t firstMapEntries = 1024;  // of each tag table; twice as many whenever half full

// ---- the objects' sums -------------------------------------------------------

// The tag that absorbed tag (through any chain of joins), or tag.
uint32_t resolve(RootTraits& t, uint32_t tag) {
  for (uint32_t* kept = findTag(t.aliasOfTag, tag); kept != nullptr; kept = findTag(t.aliasOfTag, tag)) tag = *kept;
  return tag;
}

TraitSums& sumsOf(RootTraits& t, uint32_t tag) {
  if (uint32_t* slot = findTag(t.slotOfTag, tag)) return t.slots[*slot];
  uint32_t slot;
  if (!t.freeSlots.empty()) {
    slot = t.freeSlots.back();
    t.freeSlots.pop_back();
    t.slots[slot] = TraitSums();
    if (slot < t.slotBands.size()) t.slotBands[slot].shares.clear();
  } else {
    slot = uint32_t(t.slots.size());
    t.slots.emplace_back();
  }
  setTag(t.slotOfTag, tag, slot);
  return t.slots[slot];
}

void addSums(TraitSums& into, const TraitSums& from) {
  into.length += from.length;
  into.diameterLength += from.diameterLength;
  into.largest = std::max(into.largest, from.largest);
  into.tips += from.tips;
  into.branchPoints += from.branchPoints;
  for (int k = 0; k < maxDiameterClasses; ++k) {
    into.classLength[k] += from.classLength[k];
    into.classDiameter[k] += from.classDiameter[k];
    into.classSquare[k] += from.classSquare[k];
  }
  into.unsure = into.unsure || from.unsure;
}

int classOf(const std::vector<double>& edgesInPixels, double diameter) {
  return int(std::upper_bound(edgesInPixels.begin(), edgesInPixels.end(), diameter) - edgesInPixels.begin());
}

// ---- the rows ------------------------------------------------------------------

uint32_t ringSize(const RootTraits& t) { return t.lag + 3; }

uint16_t* distanceRow(RootTraits& t, uint32_t line) {
  return t.distanceRows.get() + std::size_t(line % ringSize(t)) * (t.width + 2);
}

constexpr uint32_t maxStoredSquare = 65535;  // r of 256 pixels: beyond --max-diameter's 500 pixels

uint8_t* skeletonRow(RootTraits& t, uint32_t line) {
  // rows outside the image are background: the row after the ring stays all zero
  if (line < 1 || line > t.skeletonRowsIn) return t.skeletonRows.data() + t.skeletonRing * std::size_t(t.width + 2);
  return t.skeletonRows.data() + std::size_t(line % t.skeletonRing) * (t.width + 2);
}

// ---- pruning -----------------------------------------------------------------------

// The skeleton pixel linked to (x, y) other than (px, py); false when none.
bool nextOnBranch(RootTraits& t, uint32_t x, uint32_t y, uint32_t px, uint32_t py, uint32_t* nx, uint32_t* ny,
                  double* step) {
  // the column and row offsets of the SkeletonLink bits, in their order
  static constexpr int dx[8] = {0, 0, -1, 1, -1, 1, -1, 1}, dy[8] = {-1, 1, 0, 0, -1, -1, 1, 1};
  const uint8_t bits = skeletonLinkBits(skeletonRow(t, y - 1), skeletonRow(t, y), skeletonRow(t, y + 1), x);
  for (int k = 0; k < 8; ++k) {
    if ((bits & (1 << k)) == 0) continue;
    const uint32_t cx = x + uint32_t(dx[k]), cy = y + uint32_t(dy[k]);
    if (cx == px && cy == py) continue;
    *nx = cx;
    *ny = cy;
    *step = k >= 4 ? 1.4142135623730951 : 1.0;
    return true;
  }
  return false;
}

uint8_t degreeAt(RootTraits& t, uint32_t x, uint32_t y) {
  return skeletonLinks(skeletonRow(t, y - 1), skeletonRow(t, y), skeletonRow(t, y + 1), x).degree;
}

// From the tip at (x, y) to the first pixel of degree 3 or more: the branch
// goes when it is at most prune long (the link into that pixel counted). A
// path that reaches another tip has no branch point and stays.
void followTip(RootTraits& t, uint32_t x, uint32_t y) {
  t.branch.clear();
  t.branch.push_back({x, y});
  uint32_t px = 0, py = 0;
  double length = 0;
  for (;;) {
    uint32_t nx = 0, ny = 0;
    double step = 0;
    if (!nextOnBranch(t, x, y, px, py, &nx, &ny, &step)) return;
    length += step;
    if (length > double(t.settings.prune)) return;
    const uint8_t degree = degreeAt(t, nx, ny);
    if (degree >= 3) break;
    if (degree <= 1) return;
    px = x, py = y, x = nx, y = ny;
    t.branch.push_back({x, y});
  }
  for (const RootTraits::Step& s : t.branch) skeletonRow(t, s.y)[s.x] |= 2;
}

// Every tip of row y, on the skeleton before any pruning.
void pruneRow(RootTraits& t, uint32_t y) {
  const uint8_t* row = skeletonRow(t, y);
  for (uint32_t x = 1; x <= t.width; ++x)
    if ((row[x] & 1) != 0 && degreeAt(t, x, y) == 1) followTip(t, x, y);
  t.prunedRows = y;
}

// ---- the skeleton's file -----------------------------------------------------------

void dropSkeletonFile(RootTraits& t) {
  if (t.skeletonFile == nullptr) return;
  std::fclose(t.skeletonFile);
  t.skeletonFile = nullptr;
  removeRegularFile(t.skeletonPath);
}

void writeSkeletonRow(RootTraits& t, const uint8_t* row) {
  if (t.skeletonFile == nullptr) return;
  packMaskBytes(row, t.width, t.skeletonBits.data());
  t.skeletonError = writeTiffBits(t.skeletonFile, t.width, t.skeletonBits.data());
  if (t.skeletonError != 0) dropSkeletonFile(t);
  ++t.skeletonWritten;
}

// All rows measured: a file cut short says the height of the rows it holds.
void finishSkeletonFile(RootTraits& t) {
  if (t.skeletonFile == nullptr) return;
  if (t.skeletonWritten == 0) {
    dropSkeletonFile(t);  // no rows: no image
    return;
  }
  t.skeletonError = closeTiffRows(&t.skeletonFile, currentImage().image, t.skeletonWritten);
  if (t.skeletonError != 0) removeRegularFile(t.skeletonPath);
}

// ---- the bands of the depth profile --------------------------------------------------

int classCount(const RootTraits& t) { return int(t.edgesInPixels.size()) + 1; }

RootTraits::BandShares& bandsOf(RootTraits& t, uint32_t slot) {
  if (t.slotBands.size() <= slot) t.slotBands.resize(slot + 1);
  return t.slotBands[slot];
}

// Adds share to band and class k of b, its list grown to hold them.
void addShare(RootTraits::BandShares& b, uint32_t band, std::size_t k, std::size_t classes, double share) {
  if (b.shares.empty()) b.first = band;
  if (band < b.first) {
    b.shares.insert(b.shares.begin(), std::size_t(b.first - band) * classes, 0.0);
    b.first = band;
  }
  const std::size_t at = std::size_t(band - b.first) * classes + k;
  if (b.shares.size() <= at) b.shares.resize((at / classes + 1) * classes, 0.0);
  b.shares[at] += share;
}

// share of class k on line q into the slot's bands
void addBandShare(RootTraits& t, uint32_t slot, uint32_t q, int k, double share) {
  addShare(bandsOf(t, slot), bandOfLine(*t.bands, q), std::size_t(k), std::size_t(classCount(t)), share);
}

// The absorbed slot's bands into the kept one's.
void joinBands(RootTraits& t, uint32_t kept, uint32_t absorbed) {
  if (t.bands == nullptr || absorbed >= t.slotBands.size() || t.slotBands[absorbed].shares.empty()) return;
  const std::size_t classes = std::size_t(classCount(t));
  const RootTraits::BandShares a = std::move(t.slotBands[absorbed]);
  t.slotBands[absorbed] = RootTraits::BandShares();
  RootTraits::BandShares& b = bandsOf(t, kept);
  for (std::size_t i = 0; i < a.shares.size(); ++i)
    if (a.shares[i] != 0) addShare(b, a.first + uint32_t(i / classes), i % classes, classes, a.shares[i]);
}

// An accepted object's class lengths by band: its shares scaled as its
// class lengths are.
void addObjectBands(RootTraits& t, uint32_t slot, double scale) {
  if (t.bands == nullptr || slot >= t.slotBands.size()) return;
  const RootTraits::BandShares& b = t.slotBands[slot];
  const std::size_t classes = std::size_t(classCount(t));
  for (std::size_t i = 0; i < b.shares.size(); ++i) {
    const std::size_t at = std::size_t(b.first) * classes + i;
    if (at < t.bandClassLength.size()) t.bandClassLength[at] += b.shares[i] * scale;
  }
}

// ---- measuring -----------------------------------------------------------------------

// Skeleton row q once it is final and row q + 1 too: each pixel's links and
// diameter go to its object's sums.
void measureRow(RootTraits& t, uint32_t q) {
  const std::size_t stride = t.width + 2;
  const uint8_t* up = skeletonRow(t, q - 1);
  const uint8_t* mid = skeletonRow(t, q);
  const uint8_t* down = skeletonRow(t, q + 1);
  if (t.settings.prune > 0) {
    // the rows without their pruned pixels, each copied once, when it is
    // first the row below (final then, as is the row it is below)
    for (uint32_t line = std::max(t.prunedCopied + 1, q - 1); line <= q + 1; ++line) {
      const uint8_t* from = skeletonRow(t, line);
      uint8_t* to = t.measured.data() + std::size_t(line % 3) * stride;
      for (std::size_t x = 0; x < stride; ++x) to[x] = from[x] == 1;
    }
    t.prunedCopied = q + 1;
    up = t.measured.data() + std::size_t((q - 1) % 3) * stride;
    mid = t.measured.data() + std::size_t(q % 3) * stride;
    down = t.measured.data() + std::size_t((q + 1) % 3) * stride;
  }
  const std::vector<RootTraits::TagRun>& runs = t.lineRuns[q % ringSize(t)];
  std::size_t run = 0;  // the first run that does not end before x
  const uint16_t* squared = distanceRow(t, q);
  const uint32_t reach2 = std::min(t.distances.reach * t.distances.reach, maxStoredSquare - 1);
  const bool rowUnsure = t.rowUnsure[q % ringSize(t)] != 0;
  uint32_t cachedTag = 0, cachedSlot = 0;  // neighbouring pixels are mostly of one object
  for (uint32_t x = 1; x <= t.width; ++x) {
    if (x + 8 <= t.width + 1) {
      uint64_t eight;
      std::memcpy(&eight, mid + x, sizeof eight);
      if (eight == 0) {
        x += 7;
        continue;
      }
    }
    if (mid[x] == 0) continue;
    while (run < runs.size() && runs[run].last < x) ++run;
    if (run == runs.size() || runs[run].first > x) continue;  // never: the skeleton lies in the objects
    const uint32_t tagHere = runs[run].tag;
    if (tagHere != cachedTag) {
      cachedTag = tagHere;
      const uint32_t tag = resolve(t, cachedTag);
      sumsOf(t, tag);
      cachedSlot = *findTag(t.slotOfTag, tag);
    }
    TraitSums& s = t.slots[cachedSlot];
    const SkeletonLinks links = skeletonLinks(up, mid, down, x);
    if (t.picture != nullptr) overlayMark(*t.picture, x, q, links.degree);
    const double d = localDiameter(std::max<uint32_t>(squared[x], 1));
    if (squared[x] > reach2 || rowUnsure) s.unsure = true;
    const int k = classOf(t.edgesInPixels, d);
    s.length += links.share;
    s.diameterLength += d * links.share;
    s.largest = std::max(s.largest, d);
    s.tips += links.degree == 1;
    s.branchPoints += links.degree >= 3;
    s.classLength[k] += links.share;
    s.classDiameter[k] += d * links.share;
    s.classSquare[k] += d * d * links.share;
    if (t.bands != nullptr) addBandShare(t, cachedSlot, q, k, links.share);
  }
  t.measuredRows = q;
  writeSkeletonRow(t, mid);
}

void completeObjects(RootTraits& t);

void takeSkeletonRow(void* user, uint32_t row, const uint8_t* bytes) {
  RootTraits& t = *static_cast<RootTraits*>(user);
  std::copy(bytes, bytes + t.width + 2, t.skeletonRows.data() + std::size_t(row % t.skeletonRing) * (t.width + 2));
  t.skeletonRowsIn = row;
  // the rows the last pair of subiterations still changed
  t.rowUnsure[row % ringSize(t)] = thinningRowUnsure(t.thinning, row);
  const uint32_t n = t.settings.prune;
  if (n == 0) {
    if (row > 1) measureRow(t, row - 1);
  } else {
    // a branch of at most n links spans at most n rows: the tips of row
    // row - n - 1 see all of theirs, and row row - 2n - 2 has all its
    // prunings, as has the row below it
    if (row > n + 1) pruneRow(t, row - n - 1);
    if (row > 2 * n + 2) measureRow(t, row - 2 * n - 2);
  }
  completeObjects(t);
}

// Only the object pixels' distances are kept: only skeleton pixels, which
// are object pixels, are looked up.
void takeDistanceRow(void* user, uint32_t row, const uint32_t* squared, const uint32_t* columns, std::size_t count) {
  RootTraits& t = *static_cast<RootTraits*>(user);
  uint16_t* kept = distanceRow(t, row);
  for (std::size_t k = 0; k < count; ++k) kept[columns[k]] = uint16_t(std::min(squared[columns[k]], maxStoredSquare));
}

// ---- the objects, once the skeleton has passed them ----------------------------

// An ended object's traits, its part of the tag's sums when several
// objects of one tag ended on one line.
void completeOne(RootTraits& t, RootTraits::Pending& p, double part) {
  TraitSums sums;
  uint32_t slot = UINT32_MAX;
  if (uint32_t* found = findTag(t.slotOfTag, p.tag)) {
    slot = *found;
    sums = t.slots[slot];
  }
  if (part != 1.0) {
    sums.length *= part;
    sums.diameterLength *= part;
    for (int k = 0; k < maxDiameterClasses; ++k) {
      sums.classLength[k] *= part;
      sums.classDiameter[k] *= part;
      sums.classSquare[k] *= part;
    }
  }
  if (p.verdict != objectAccepted) return;
  Traits traits = traitsOf(sums, p.length, p.measures.width, t.edgesInPixels, t.settings.pixelSize);
  if (sums.unsure) {
    traits = Traits();
    traits.refused = true;
    traits.classes = int(t.edgesInPixels.size()) + 1;
    ++t.refusedObjects;
  } else {
    addSums(t.image, sums);
    if (sums.length > 0) addObjectBands(t, slot, part * p.length / sums.length);
    Traits& im = t.imageTraits;
    im.skeletonLength += traits.skeletonLength;
    im.largestDiameter = std::max(im.largestDiameter, traits.largestDiameter);
    for (int k = 0; k < traits.classes; ++k) {
      im.length[k] += traits.length[k];
      im.area[k] += traits.area[k];
      im.surface[k] += traits.surface[k];
      im.volume[k] += traits.volume[k];
    }
  }
  if (t.objectDone != nullptr) t.objectDone(t.doneUser, p.measures, traits);
}

// Removes the first done entries of a list once they are at least half of
// it (each entry is moved at most once on average).
template <typename Entry>
void dropDone(std::vector<Entry>& list, std::size_t& done) {
  if (done == 0 || done * 2 < list.size()) return;
  list.erase(list.begin(), list.begin() + long(done));
  done = 0;
}

void completeObjects(RootTraits& t) {
  while (t.pendingDone < t.pending.size() && t.pending[t.pendingDone].line <= t.measuredRows) {
    // the objects of one tag that ended on one line share its sums by pixels
    std::size_t last = t.pendingDone;
    int64_t pixels = 0;
    const RootTraits::Pending& first = t.pending[t.pendingDone];
    while (last < t.pending.size() && t.pending[last].tag == first.tag && t.pending[last].line == first.line)
      pixels += t.pending[last++].pixels;
    const uint32_t tag = first.tag;
    for (std::size_t k = t.pendingDone; k < last; ++k)
      completeOne(t, t.pending[k], pixels > 0 ? double(t.pending[k].pixels) / double(pixels) : 1.0);
    if (uint32_t* slot = findTag(t.slotOfTag, tag)) {
      t.freeSlots.push_back(*slot);
      removeTag(t.slotOfTag, tag);
    }
    t.pendingDone = last;
  }
  // the aliases of joins the skeleton has passed
  while (t.aliasesDone < t.aliases.size() && t.aliases[t.aliasesDone].line <= t.measuredRows)
    removeTag(t.aliasOfTag, t.aliases[t.aliasesDone++].tag);
  // the lists keep only what is still to come: the objects and joins of the
  // rows in flight, whatever the image's height
  dropDone(t.pending, t.pendingDone);
  dropDone(t.aliases, t.aliasesDone);
}

// ---- the writer's events ----------------------------------------------------------

int onBinaryLine(void* user, const uint64_t* row) {
  RootTraits& t = *static_cast<RootTraits*>(user);
  thinRow(t.thinning, row, takeSkeletonRow, &t);
  distanceRow(t.distances, row, takeDistanceRow, &t);
  return 0;
}

// The tags of the line's object pixels: each run's, from its record.
void onLineTracked(void* user, const AnalysisRun& run, const RunLine& lineRuns) {
  RootTraits& t = *static_cast<RootTraits*>(user);
  std::vector<RootTraits::TagRun>& runs = t.lineRuns[run.currentLine % ringSize(t)];
  runs.clear();
  for (uint32_t i = 0; i < lineRuns.count; ++i) {
    const Run& r = lineRuns.runs[i];
    runs.push_back({r.left, r.right, run.records[std::size_t(r.label)].tag});
  }
  t.trackedLines = run.currentLine;
}

void onTagsJoined(void* user, uint32_t kept, uint32_t absorbed) {
  RootTraits& t = *static_cast<RootTraits*>(user);
  if (uint32_t* found = findTag(t.slotOfTag, absorbed)) {
    const uint32_t slot = *found;
    removeTag(t.slotOfTag, absorbed);
    // kept's sums first: taking them may add a slot and move every other
    TraitSums& into = sumsOf(t, kept);
    addSums(into, t.slots[slot]);
    joinBands(t, *findTag(t.slotOfTag, kept), slot);
    t.freeSlots.push_back(slot);
  }
  // the skeleton of the lines before the join still carries absorbed
  setTag(t.aliasOfTag, absorbed, kept);
  t.aliases.push_back({t.trackedLines + 1, absorbed});
}

void onObjectEnded(void* user, const ObjectRecord& record, ObjectVerdict verdict, double length) {
  RootTraits& t = *static_cast<RootTraits*>(user);
  RootTraits::Pending p;
  p.tag = record.tag;
  p.line = t.trackedLines;  // its pixels lie on the lines tracked so far
  p.verdict = verdict;
  p.length = length;
  p.pixels = record.pixelCount;
  t.pending.push_back(p);
}

void onObjectAccepted(void* user, const ObjectMeasures& object) {
  RootTraits& t = *static_cast<RootTraits*>(user);
  // told right after its end
  if (!t.pending.empty()) t.pending.back().measures = object;
}

int onImageEnding(void* user, bool) {
  RootTraits& t = *static_cast<RootTraits*>(user);
  t.height = t.trackedLines;
  finishDistances(t.distances, takeDistanceRow, &t);
  finishThinning(t.thinning, takeSkeletonRow, &t);
  if (t.settings.prune > 0)
    for (uint32_t y = t.prunedRows + 1; y <= t.skeletonRowsIn; ++y) pruneRow(t, y);
  for (uint32_t y = t.measuredRows + 1; y <= t.skeletonRowsIn; ++y) measureRow(t, y);
  finishSkeletonFile(t);
  t.measuredRows = UINT32_MAX;
  completeObjects(t);
  Traits& im = t.imageTraits;
  im.refused = t.refusedObjects > 0;
  im.tips = t.image.tips;
  im.branchPoints = t.image.branchPoints;
  im.meanDiameter = t.image.length > 0 ? t.image.diameterLength / t.image.length * t.settings.pixelSize : 0;
  im.classes = int(t.edgesInPixels.size()) + 1;
  return 0;
}

}  // namespace

Traits traitsOf(const TraitSums& s, double length, double lumpedWidth, const std::vector<double>& edgesInPixels,
                double pixelSize) {
  Traits t;
  t.classes = int(edgesInPixels.size()) + 1;
  t.skeletonLength = s.length * pixelSize;
  t.tips = s.tips;
  t.branchPoints = s.branchPoints;
  t.largestDiameter = s.largest * pixelSize;
  if (s.length <= 0) {
    // no link: the whole object in the class of its lumped width
    const int k = classOf(edgesInPixels, lumpedWidth / pixelSize);
    t.meanDiameter = lumpedWidth;
    t.length[k] = length;
    t.area[k] = lumpedWidth * length;
    t.surface[k] = pi * lumpedWidth * length;
    t.volume[k] = pi * lumpedWidth * lumpedWidth / 4 * length;
    return t;
  }
  t.meanDiameter = s.diameterLength / s.length * pixelSize;
  const double scale = length / s.length;  // length units per pixel of skeleton
  for (int k = 0; k < t.classes; ++k) {
    t.length[k] = s.classLength[k] * scale;
    t.area[k] = s.classDiameter[k] * pixelSize * scale;
    t.surface[k] = pi * t.area[k];
    t.volume[k] = pi / 4 * s.classSquare[k] * pixelSize * pixelSize * scale;
  }
  return t;
}

bool parseTraitLength(const std::string& text, double* value, bool* inMillimetres) {
  std::string number = text;
  *inMillimetres = number.size() > 2 && number.compare(number.size() - 2, 2, "mm") == 0;
  if (*inMillimetres) number.resize(number.size() - 2);
  return parseReal(number, value) && *value > 0 && std::isfinite(*value);
}

bool parseDiameterEdges(const std::string& text, std::vector<double>* edges, bool* inMillimetres,
                        std::vector<std::string>* texts, std::string* error) {
  edges->clear();
  texts->clear();
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string item = text.substr(start, comma - start);
    double value = 0;
    bool mm = false;
    if (!parseTraitLength(item, &value, &mm)) {
      *error = "a class edge is a positive number, or one with \"mm\": " + item;
      return false;
    }
    if (!edges->empty() && mm != *inMillimetres) {
      *error = "the class edges are all in mm or all in the image's length unit: " + text;
      return false;
    }
    if (!edges->empty() && value <= edges->back()) {
      *error = "the class edges must rise: " + text;
      return false;
    }
    *inMillimetres = mm;
    edges->push_back(value);
    texts->push_back(item);
    start = comma + 1;
  }
  if (edges->size() > std::size_t(maxDiameterClasses - 1)) {
    *error = "at most " + std::to_string(maxDiameterClasses - 1) + " class edges";
    return false;
  }
  return true;
}

bool beginTraits(RootTraits& t, const TraitSettings& settings, uint32_t width) {
  t = RootTraits();
  t.settings = settings;
  t.width = width;
  for (double edge : settings.edges) t.edgesInPixels.push_back(edge / settings.pixelSize);
  const uint32_t largest = uint32_t(std::ceil(settings.largestDiameter / settings.pixelSize));
  if (!beginThinning(t.thinning, width, thinningPairsFor(largest))) return false;
  if (!beginDistances(t.distances, width, largest / 2 + 1)) return false;
  // pruning holds 2n + 2 more rows before they are measured
  const uint32_t pruneRows = settings.prune == 0 ? 0 : 2 * settings.prune + 2;
  t.lag = uint32_t(t.thinning.stages) + 1 + pruneRows;
  t.skeletonRing = pruneRows + 3;
  t.branch.reserve(settings.prune + 2);
  const std::size_t rows = t.lag + 3;
  t.lineRuns.assign(rows, {});
  // written only where objects are, read only where the skeleton is
  t.distanceRows.reset(new (std::nothrow) uint16_t[rows * (std::size_t(width) + 2)]);
  if (t.distanceRows == nullptr) return false;
  t.skeletonRows.assign((t.skeletonRing + 1) * std::size_t(width + 2), 0);
  t.measured.assign(3 * std::size_t(width + 2), 0);
  t.rowUnsure.assign(rows, 0);
  resetTagTable(t.slotOfTag, firstMapEntries);
  resetTagTable(t.aliasOfTag, firstMapEntries);
  return true;
}

void traitsByBand(RootTraits& t, const DepthProfile& profile) {
  t.bands = &profile;
  t.bandClassLength.assign(std::size_t(profile.bandCount) * std::size_t(classCount(t)), 0.0);
}

bool beginSkeletonFile(RootTraits& t, const std::string& path) {
  t.skeletonPath = path;
  t.skeletonBits.assign(bitRowWords(t.width), 0);
  t.skeletonError = openTiffForRows(path, currentImage().image, &t.skeletonFile);
  if (t.skeletonError == 0) return true;
  removeRegularFile(path);
  return false;
}

ReportWriter traitsWriter(RootTraits& traits) {
  ReportWriter w;
  w.user = &traits;
  w.binaryLine = onBinaryLine;
  w.lineTracked = onLineTracked;
  w.tagsJoined = onTagsJoined;
  w.objectEnded = onObjectEnded;
  w.objectAccepted = onObjectAccepted;
  w.imageEnding = onImageEnding;
  w.imageDropped = [](void* user) { dropSkeletonFile(*static_cast<RootTraits*>(user)); };
  return w;
}
