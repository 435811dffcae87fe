#include "traits/roottraits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/bitrows.h"
#include "core/numbers.h"
#include "core/tagtable.h"
#include "measure/distance.h"
#include "measure/skeletongraph.h"
#include "measure/thinning.h"

// The sums over skeleton pixels, in pixels.
struct TraitSums {
  double length = 0;          // sum of s, the skeleton's length
  double diameterLength = 0;  // sum of d s
  double largest = 0;         // the largest d
  uint32_t tips = 0, branchPoints = 0;  // branch points that are not part of a crossing
  uint32_t crossings = 0;
  std::array<double, maxDiameterClasses> classLength{}, classDiameter{}, classSquare{};  // sums of s, d s, d^2 s
  double nearEdge = 0;  // sum of s where d lies within a pixel of a class edge
  bool unsure = false;  // a pixel was thicker than resolved
  // the skeleton's length by r^2 (for the median diameter): appended pixel
  // by pixel, sorted and merged whenever it has grown to twice its length
  // after the last merge, so it holds at most about twice the distinct r^2
  struct Share {
    uint32_t square;
    double length;
  };
  std::vector<Share> shares;
  std::size_t sharesMerged = 0;
};

struct RootTraits {
  TraitSettings settings;
  TraitOutputs out;
  std::vector<double> edgesInPixels;
  uint32_t width = 0, height = 0;
  Thinning thinning;
  DistanceRows distances;
  uint32_t lag = 0;  // rows the skeleton comes after the tracker
  // the binary lines held back one line to fill their one-pixel holes: the
  // two last in, and the one before them filled (packed, core/bitrows.h)
  std::vector<uint64_t> above, current, filled;
  uint32_t held = 0;  // lines come in
  // by row modulo lag + 3: the tags of the line's object pixels as runs in
  // column order, each object pixel's squared distance (at most 65535:
  // more is beyond any diameter resolved); whether the thinning was unsure
  struct TagRun {
    uint32_t first, last, tag;
  };
  std::vector<std::vector<TagRun>> lineRuns;
  std::unique_ptr<uint16_t[]> distanceRows;
  // the skeleton's rows by row modulo skeletonRing (1 a skeleton pixel, 2
  // pruned), and after them one row of background; with pruning, the
  // pruned copies of the rows measured, by row modulo 3
  std::vector<uint8_t> skeletonRows, measured;
  uint32_t skeletonRing = 3;
  uint32_t prunedRows = 0;    // rows whose tips have been followed
  uint32_t prunedCopied = 0;  // rows copied into measured, by row modulo 3
  struct Step {
    uint32_t x, y;
  };
  std::vector<Step> branch;  // the terminal branch being followed
  // the branch points of degree 3 measured in the last rows, by row (the
  // oldest first)
  struct BranchPoint {
    uint32_t x, y, tag;
    double diameter;
    bool crossing;  // part of a crossing
  };
  std::vector<BranchPoint> branchPoints;
  std::size_t branchPointsDone = 0;
  uint32_t trackedLines = 0, skeletonRowsIn = 0, measuredRows = 0;
  // the objects: their sums by tag, the tags absorbed by a join until the
  // skeleton has passed the join, and the ended objects not yet complete
  TagTable slotOfTag, aliasOfTag;
  std::vector<TraitSums> slots;
  std::vector<uint32_t> freeSlots;
  struct Alias {
    uint32_t line, tag;
  };
  std::vector<Alias> aliases;
  std::size_t aliasesDone = 0;
  struct Pending {
    uint32_t tag = 0, line = 0;
    ObjectVerdict verdict = objectIgnored;
    double length = 0;
    int64_t pixels = 0;
    ObjectMeasures measures;
  };
  std::vector<Pending> pending;
  std::size_t pendingDone = 0;
  uint32_t pruneReach = 0;  // the longest terminal branch pruning may remove, in pixels; 0 none
  uint32_t limitSquare = 0;  // r^2 of the largest diameter resolved: a skeleton pixel beyond it is too thick
  TraitSums image;          // the accepted objects'
  std::vector<double> imageShares;  // their length by r^2 (0 to limitSquare), in the length unit
  double imageLength = 0, imageDiameterLength = 0;  // their filum length, and the sum of mean diameter x it
  double imageNearEdgeLength = 0;                    // the sum of edge share x it
  Traits imageTraits;       // once the image is reported
  // the depth profile's bands (bandOfLine nullptr: none): per slot the
  // skeleton's length by band (from its first) and class, and the image's
  // class lengths by band once its objects are complete
  uint32_t (*bandOfLine)(const void* user, uint32_t line) = nullptr;
  const void* bandsUser = nullptr;
  struct BandShares {
    uint32_t first = 0;
    std::vector<double> shares;  // (band - first) x classes + class
  };
  std::vector<BandShares> slotBands;
  std::vector<double> bandClassLength;  // band x classes + class, in the length unit
};

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr uint32_t firstMapEntries = 1024;  // of each tag table; twice as many whenever half full

// ---- the objects' sums -------------------------------------------------------

// The tag that absorbed tag (through any chain of joins), or tag.
uint32_t resolve(RootTraits& t, uint32_t tag) {
  for (uint32_t* kept = findTag(t.aliasOfTag, tag); kept != nullptr; kept = findTag(t.aliasOfTag, tag)) tag = *kept;
  return tag;
}

// The slot of tag's sums, given one when it has none.
uint32_t slotFor(RootTraits& t, uint32_t tag) {
  if (uint32_t* slot = findTag(t.slotOfTag, tag)) return *slot;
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
  return slot;
}

TraitSums& sumsOf(RootTraits& t, uint32_t tag) { return t.slots[slotFor(t, tag)]; }

void mergeShares(TraitSums& s) {
  std::sort(s.shares.begin(), s.shares.end(),
            [](const TraitSums::Share& a, const TraitSums::Share& b) { return a.square < b.square; });
  std::size_t kept = 0;
  for (const TraitSums::Share& share : s.shares) {
    if (kept > 0 && s.shares[kept - 1].square == share.square) s.shares[kept - 1].length += share.length;
    else s.shares[kept++] = share;
  }
  s.shares.resize(kept);
  s.sharesMerged = kept;
}

void addShare(TraitSums& s, uint32_t square, double length) {
  if (!s.shares.empty() && s.shares.back().square == square) {
    s.shares.back().length += length;
    return;
  }
  s.shares.push_back({square, length});
  if (s.shares.size() > 2 * s.sharesMerged + 64) mergeShares(s);
}

// The r^2 at half of the skeleton's length (the shares merged).
uint32_t medianSquare(const std::vector<TraitSums::Share>& shares, double length) {
  double below = 0;
  for (const TraitSums::Share& share : shares) {
    below += share.length;
    if (below >= length / 2) return share.square;
  }
  return shares.empty() ? 1 : shares.back().square;
}

void addSums(TraitSums& into, const TraitSums& from) {
  into.length += from.length;
  into.diameterLength += from.diameterLength;
  into.largest = std::max(into.largest, from.largest);
  into.tips += from.tips;
  into.branchPoints += from.branchPoints;
  into.crossings += from.crossings;
  into.nearEdge += from.nearEdge;
  for (int k = 0; k < maxDiameterClasses; ++k) {
    into.classLength[k] += from.classLength[k];
    into.classDiameter[k] += from.classDiameter[k];
    into.classSquare[k] += from.classSquare[k];
  }
  into.unsure = into.unsure || from.unsure;
  into.shares.insert(into.shares.end(), from.shares.begin(), from.shares.end());
  if (into.shares.size() > 2 * into.sharesMerged + 64) mergeShares(into);
}

int classOf(const std::vector<double>& edgesInPixels, double diameter) {
  return int(std::upper_bound(edgesInPixels.begin(), edgesInPixels.end(), diameter) - edgesInPixels.begin());
}

// Whether a diameter of class k lies within a pixel of one of the class's
// edges: a pixel's more or less would put it in the next class.
bool nearAnEdge(const std::vector<double>& edgesInPixels, int k, double diameter) {
  return (k > 0 && diameter - edgesInPixels[std::size_t(k) - 1] <= 1) ||
         (std::size_t(k) < edgesInPixels.size() && edgesInPixels[std::size_t(k)] - diameter <= 1);
}

// ---- the rows ------------------------------------------------------------------

uint32_t ringSize(const RootTraits& t) { return t.lag + 3; }

uint16_t* distanceRow(RootTraits& t, uint32_t line) {
  return t.distanceRows.get() + std::size_t(line % ringSize(t)) * (t.width + 2);
}

constexpr uint32_t maxStoredSquare = 65535;  // r of 256 pixels: beyond the largest diameter resolved
// By default a terminal branch goes when it is at most pruneRadii radii r of
// the object at its branch point and pruneMargin pixels long: a flat end's
// skeleton forks from a point one radius inside the end to its two corners,
// each sqrt(2) radii away, and the margin takes the pixels' steps.
constexpr double pruneRadii = 1.4142135623730951;
constexpr double pruneMargin = 2;
constexpr double maxResolvedPixels = 510;    // the largest diameter resolved, whatever is asked (r^2 65025.25)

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
// goes when it is at most prune long (the link into that pixel counted),
// or by default at most sqrt(2) times the object's radius r at that pixel
// and a margin long. A path that reaches another tip has no branch point and stays.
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
    if (length > double(t.pruneReach)) return;
    const uint8_t degree = degreeAt(t, nx, ny);
    if (degree >= 3) {
      if (t.settings.pruneByRadius && length > pruneRadii * std::sqrt(double(distanceRow(t, ny)[nx])) + pruneMargin)
        return;
      break;
    }
    if (degree <= 1) return;
    px = x, py = y, x = nx, y = ny;
    t.branch.push_back({x, y});
  }
  for (const RootTraits::Step& s : t.branch) skeletonRow(t, s.y)[s.x] |= 2;
}

// Eight pixels of a byte row from x on are all background (and within
// the row): a scan steps past them at once.
bool eightEmpty(const uint8_t* row, uint32_t x, uint32_t width) {
  if (x + 8 > width + 1) return false;
  uint64_t eight;
  std::memcpy(&eight, row + x, sizeof eight);
  return eight == 0;
}

// Every tip of row y, on the skeleton before any pruning.
void pruneRow(RootTraits& t, uint32_t y) {
  const uint8_t* row = skeletonRow(t, y);
  for (uint32_t x = 1; x <= t.width; ++x) {
    if (eightEmpty(row, x, t.width)) {
      x += 7;
      continue;
    }
    if ((row[x] & 1) != 0 && degreeAt(t, x, y) == 1) followTip(t, x, y);
  }
  t.prunedRows = y;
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

// share of class k in band into the slot's bands
void addBandShare(RootTraits& t, uint32_t slot, uint32_t band, int k, double share) {
  addShare(bandsOf(t, slot), band, std::size_t(k), std::size_t(classCount(t)), share);
}

// The absorbed slot's bands into the kept one's.
void joinBands(RootTraits& t, uint32_t kept, uint32_t absorbed) {
  if (t.bandOfLine == nullptr || absorbed >= t.slotBands.size() || t.slotBands[absorbed].shares.empty()) return;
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
  if (t.bandOfLine == nullptr || slot >= t.slotBands.size()) return;
  const RootTraits::BandShares& b = t.slotBands[slot];
  const std::size_t classes = std::size_t(classCount(t));
  for (std::size_t i = 0; i < b.shares.size(); ++i) {
    const std::size_t at = std::size_t(b.first) * classes + i;
    if (at < t.bandClassLength.size()) t.bandClassLength[at] += b.shares[i] * scale;
  }
}

// ---- measuring -----------------------------------------------------------------------

// The run of runs that holds column x, from run on (run moves to the first
// that does not end before x), or for a filled hole (x between two runs a
// pixel apart) the run on its left, of the same object; nullptr none.
const RootTraits::TagRun* runAt(const std::vector<RootTraits::TagRun>& runs, std::size_t& run, uint32_t x) {
  while (run < runs.size() && runs[run].last < x) ++run;
  if (run < runs.size() && runs[run].first <= x) return &runs[run];
  if (run > 0 && run < runs.size() && runs[run - 1].last + 1 == x && runs[run].first == x + 1) return &runs[run - 1];
  return nullptr;
}

// to[x] = 1 where from[x] is 1 (a skeleton pixel), else 0 (background, or
// 3: pruned), eight bytes at a time: bit 0 of each byte without its bit 1.
void copyUnpruned(const uint8_t* from, uint8_t* to, std::size_t count) {
  constexpr uint64_t lows = 0x0101010101010101;
  std::size_t x = 0;
  for (; x + 8 <= count; x += 8) {
    uint64_t w;
    std::memcpy(&w, from + x, sizeof w);
    w = w & ~(w >> 1) & lows;
    std::memcpy(to + x, &w, sizeof w);
  }
  for (; x < count; ++x) to[x] = from[x] == 1;
}

// Two roots crossing in an X: a pixel of degree 4, or branch points of
// degree 3 within the local diameter of each other (the thinning leaves
// two to four there), from which four branches leave, are one crossing, not
// branch points. s holds the sums of the object of tag that the branch
// point at (x, q) was just counted in.
void noteBranchPoint(RootTraits& t, TraitSums& s, uint32_t x, uint32_t q, uint32_t tag, uint8_t degree, double d) {
  if (degree == 4) {
    --s.branchPoints;
    ++s.crossings;
    return;
  }
  if (degree != 3) return;
  // the branch points of rows beyond any diameter resolved above go
  const double reach = 2 * std::sqrt(double(t.limitSquare)) + 1;
  while (t.branchPointsDone < t.branchPoints.size() && t.branchPoints[t.branchPointsDone].y + reach < q)
    ++t.branchPointsDone;
  if (t.branchPointsDone * 2 >= t.branchPoints.size()) {
    t.branchPoints.erase(t.branchPoints.begin(), t.branchPoints.begin() + long(t.branchPointsDone));
    t.branchPointsDone = 0;
  }
  const uint32_t object = resolve(t, tag);
  RootTraits::BranchPoint here{x, q, object, d, false};
  for (std::size_t k = t.branchPointsDone; k < t.branchPoints.size(); ++k) {
    RootTraits::BranchPoint& other = t.branchPoints[k];
    const double dx = double(x) - double(other.x), dy = double(q) - double(other.y);
    const double within = std::max(d, other.diameter);
    if (dx * dx + dy * dy > within * within || resolve(t, other.tag) != object) continue;
    // the first near one: a crossing begins, or this joins it
    --s.branchPoints;
    if (!other.crossing) {
      --s.branchPoints;
      ++s.crossings;
      other.crossing = true;
    }
    here.crossing = true;
    break;
  }
  t.branchPoints.push_back(here);
}

// Skeleton row q once it is final and row q + 1 too: each pixel's links and
// diameter go to its object's sums.
void measureRow(RootTraits& t, uint32_t q) {
  const std::size_t stride = t.width + 2;
  const uint8_t* up = skeletonRow(t, q - 1);
  const uint8_t* mid = skeletonRow(t, q);
  const uint8_t* down = skeletonRow(t, q + 1);
  if (t.pruneReach > 0) {
    // the rows without their pruned pixels, each copied once, when it is
    // first the row below (final then, as is the row it is below)
    for (uint32_t line = std::max(t.prunedCopied + 1, q - 1); line <= q + 1; ++line) {
      const uint8_t* from = skeletonRow(t, line);
      uint8_t* to = t.measured.data() + std::size_t(line % 3) * stride;
      copyUnpruned(from, to, stride);
    }
    t.prunedCopied = q + 1;
    up = t.measured.data() + std::size_t((q - 1) % 3) * stride;
    mid = t.measured.data() + std::size_t(q % 3) * stride;
    down = t.measured.data() + std::size_t((q + 1) % 3) * stride;
  }
  const std::vector<RootTraits::TagRun>& runs = t.lineRuns[q % ringSize(t)];
  std::size_t run = 0;  // the first run that does not end before x
  const uint16_t* squared = distanceRow(t, q);
  uint32_t cachedTag = 0, cachedSlot = 0;  // neighbouring pixels are mostly of one object
  const uint32_t band = t.bandOfLine != nullptr ? t.bandOfLine(t.bandsUser, q) : 0;  // the row's, for every pixel
  for (uint32_t x = 1; x <= t.width; ++x) {
    if (eightEmpty(mid, x, t.width)) {
      x += 7;
      continue;
    }
    if (mid[x] == 0) continue;
    const RootTraits::TagRun* at = runAt(runs, run, x);
    if (at == nullptr) continue;  // never: the skeleton lies in the objects and their filled holes
    const uint32_t tagHere = at->tag;
    if (tagHere != cachedTag) {
      cachedTag = tagHere;
      cachedSlot = slotFor(t, resolve(t, cachedTag));
    }
    TraitSums& s = t.slots[cachedSlot];
    const SkeletonLinks links = skeletonLinks(up, mid, down, x);
    if (t.out.skeletonPixel != nullptr) t.out.skeletonPixel(t.out.user, x, q, links.degree);
    const double d = localDiameter(std::max<uint32_t>(squared[x], 1));
    if (squared[x] > t.limitSquare) s.unsure = true;
    const int k = classOf(t.edgesInPixels, d);
    s.length += links.share;
    s.diameterLength += d * links.share;
    s.largest = std::max(s.largest, d);
    s.tips += links.degree == 1;
    s.branchPoints += links.degree >= 3;
    if (links.degree >= 3) noteBranchPoint(t, s, x, q, tagHere, links.degree, d);
    s.classLength[k] += links.share;
    s.classDiameter[k] += d * links.share;
    s.classSquare[k] += d * d * links.share;
    addShare(s, std::max<uint32_t>(squared[x], 1), links.share);
    if (nearAnEdge(t.edgesInPixels, k, d)) s.nearEdge += links.share;
    if (t.bandOfLine != nullptr) addBandShare(t, cachedSlot, band, k, links.share);
  }
  t.measuredRows = q;
  if (t.out.skeletonRow != nullptr) t.out.skeletonRow(t.out.user, q, mid);
}

void completeObjects(RootTraits& t);

// The pipeline of the thinning ends after the pairs that thin the largest
// diameter resolved across, but a diagonal band two pixels wide (a 45 degree
// band of even run width, thinned so far) loses a pixel a pair from each
// end, along its whole length, whatever its width. One sequential pass in
// raster order over the rows leaving the pipeline finishes such parts: a
// pixel either subiteration removes goes at once, so a removal reaches the
// rows below within the pass. Where the pipeline finished nothing is
// removable, and the skeleton stays the reference's; elsewhere it is a
// skeleton of the same object (the removals keep its connections), one
// pixel wide.
void finishRow(RootTraits& t, uint32_t q) {
  const uint8_t* up = skeletonRow(t, q - 1);
  uint8_t* mid = skeletonRow(t, q);
  const uint8_t* down = skeletonRow(t, q + 1);
  for (uint32_t x = 1; x <= t.width; ++x) {
    if (eightEmpty(mid, x, t.width)) {
      x += 7;
      continue;
    }
    if (mid[x] != 0 && thinningRemoves(up, mid, down, x)) mid[x] = 0;
  }
}

// Row q of the finished skeleton (its rows above and below final too): an
// object with a pixel still removable there is unfinished, and unsure.
void checkRow(RootTraits& t, uint32_t q) {
  const uint8_t* up = skeletonRow(t, q - 1);
  const uint8_t* mid = skeletonRow(t, q);
  const uint8_t* down = skeletonRow(t, q + 1);
  const std::vector<RootTraits::TagRun>& runs = t.lineRuns[q % ringSize(t)];
  std::size_t run = 0;
  for (uint32_t x = 1; x <= t.width; ++x) {
    if (eightEmpty(mid, x, t.width)) {
      x += 7;
      continue;
    }
    if (mid[x] == 0 || !thinningRemoves(up, mid, down, x)) continue;
    if (const RootTraits::TagRun* at = runAt(runs, run, x)) sumsOf(t, resolve(t, at->tag)).unsure = true;
  }
}

// t.current with its one-pixel holes filled into t.filled: a background
// pixel whose four neighbours are object pixels (t.above, the row's own
// left and right, below) is a hole of one pixel, and noise leaves such
// holes inside roots, which would make a loop of the skeleton around each
// and small distances beside it. Only the skeleton and the distances see
// them filled; the area, perimeter and length are the tracker's.
void fillOnePixelHoles(RootTraits& t, const uint64_t* below) {
  const std::size_t words = t.current.size();
  for (std::size_t w = 0; w < words; ++w) {
    const uint64_t here = t.current[w];
    const uint64_t left = here << 1 | (w > 0 ? t.current[w - 1] >> 63 : 0);
    const uint64_t right = here >> 1 | (w + 1 < words ? t.current[w + 1] << 63 : 0);
    t.filled[w] = here | (~here & left & right & t.above[w] & below[w]);
  }
}

void takeSkeletonRow(void* user, uint32_t row, const uint8_t* bytes) {
  RootTraits& t = *static_cast<RootTraits*>(user);
  std::copy(bytes, bytes + t.width + 2, t.skeletonRows.data() + std::size_t(row % t.skeletonRing) * (t.width + 2));
  t.skeletonRowsIn = row;
  // rows up to row - 1 are finished, and row - 2 checked
  if (row > 1) finishRow(t, row - 1);
  if (row > 2) checkRow(t, row - 2);
  const uint32_t n = t.pruneReach;
  if (n == 0) {
    if (row > 2) measureRow(t, row - 2);
  } else {
    // a branch of at most n links spans at most n rows: the tips of row
    // row - n - 2 see all of theirs, and row row - 2n - 3 has all its
    // prunings, as has the row below it
    if (row > n + 2) pruneRow(t, row - n - 2);
    if (row > 2 * n + 3) measureRow(t, row - 2 * n - 3);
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

// The traits of accumulated sums for an object of filum length and lumped
// width in the length unit.
Traits traitsOf(const TraitSums& s, double length, double lumpedWidth, const std::vector<double>& edgesInPixels,
                double pixelSize) {
  Traits t;
  t.classes = int(edgesInPixels.size()) + 1;
  t.skeletonLength = s.length * pixelSize;
  t.tips = s.tips;
  t.branchPoints = s.branchPoints;
  t.crossings = s.crossings;
  t.largestDiameter = s.largest * pixelSize;
  if (s.length <= 0) {
    // no link: the whole object in the class of its lumped width
    const int k = classOf(edgesInPixels, lumpedWidth / pixelSize);
    t.meanDiameter = lumpedWidth;
    t.edgeShare = nearAnEdge(edgesInPixels, k, lumpedWidth / pixelSize) ? 1 : 0;
    t.length[k] = length;
    t.area[k] = lumpedWidth * length;
    t.surface[k] = pi * lumpedWidth * length;
    t.volume[k] = pi * lumpedWidth * lumpedWidth / 4 * length;
    return t;
  }
  t.meanDiameter = s.diameterLength / s.length * pixelSize;
  t.edgeShare = s.nearEdge / s.length;
  const double scale = length / s.length;  // length units per pixel of skeleton
  for (int k = 0; k < t.classes; ++k) {
    t.length[k] = s.classLength[k] * scale;
    t.area[k] = s.classDiameter[k] * pixelSize * scale;
    t.surface[k] = pi * t.area[k];
    t.volume[k] = pi / 4 * s.classSquare[k] * pixelSize * pixelSize * scale;
  }
  return t;
}

// ---- the objects, once the skeleton has passed them ----------------------------

// A traced object's length by r^2 into the image's, scaled as its class
// lengths are; an object without a link at the r^2 of its lumped width.
void addImageShares(RootTraits& t, const TraitSums& sums, double length, double lumpedWidth) {
  if (t.imageShares.empty()) return;
  if (sums.length <= 0) {
    const double half = lumpedWidth / t.settings.pixelSize / 2;  // d = 2 sqrt(r^2 - 1/4)
    const double square = std::min(std::round(half * half + 0.25), double(t.imageShares.size() - 1));
    t.imageShares[std::size_t(std::max(square, 1.0))] += length;
    return;
  }
  for (const TraitSums::Share& share : sums.shares)
    if (share.square < t.imageShares.size()) t.imageShares[share.square] += share.length * length / sums.length;
}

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
    sums.nearEdge *= part;
    for (int k = 0; k < maxDiameterClasses; ++k) {
      sums.classLength[k] *= part;
      sums.classDiameter[k] *= part;
      sums.classSquare[k] *= part;
    }
    for (TraitSums::Share& share : sums.shares) share.length *= part;
  }
  mergeShares(sums);
  if (p.verdict != objectAccepted) return;
  Traits traits = traitsOf(sums, p.length, p.measures.width, t.edgesInPixels, t.settings.pixelSize);
  traits.medianDiameter = sums.length > 0 ? localDiameter(medianSquare(sums.shares, sums.length)) * t.settings.pixelSize
                                          : p.measures.width;
  if (sums.unsure) {
    traits = Traits();
    traits.refused = true;
    traits.classes = int(t.edgesInPixels.size()) + 1;
    traits.untracedObjects = 1;
    traits.untracedArea = p.measures.area;
    traits.untracedLength = p.length;
    t.imageTraits.untracedObjects += 1;
    t.imageTraits.untracedArea += p.measures.area;
    t.imageTraits.untracedLength += p.length;
  } else {
    addImageShares(t, sums, p.length, p.measures.width);
    sums.shares.clear();  // the image's are kept by r^2
    addSums(t.image, sums);
    t.imageLength += p.length;
    t.imageDiameterLength += traits.meanDiameter * p.length;
    t.imageNearEdgeLength += traits.edgeShare * p.length;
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
  if (t.out.objectDone != nullptr) t.out.objectDone(t.out.user, p.measures, traits);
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

}  // namespace

// ---- the pass ----------------------------------------------------------------------

void RootTraitsDeleter::operator()(RootTraits* traits) const { delete traits; }

void setTraitOutputs(RootTraits& t, const TraitOutputs& outputs) { t.out = outputs; }

void traitsByBand(RootTraits& t, uint32_t bandCount, uint32_t (*bandOfLine)(const void* user, uint32_t line),
                  const void* user) {
  t.bandOfLine = bandOfLine;
  t.bandsUser = user;
  t.bandClassLength.assign(std::size_t(bandCount) * std::size_t(classCount(t)), 0.0);
}

void traitsBinaryLine(RootTraits& t, const uint64_t* row) {
  // the line before, its holes filled now that the line below it is here
  if (t.held > 0) {
    fillOnePixelHoles(t, row);
    thinRow(t.thinning, t.filled.data(), takeSkeletonRow, &t);
    distanceRow(t.distances, t.filled.data(), takeDistanceRow, &t);
  }
  std::swap(t.above, t.current);
  std::copy(row, row + t.current.size(), t.current.begin());
  ++t.held;
}

// The tags of the line's object pixels: each run's, from its record.
void traitsLineTracked(RootTraits& t, const AnalysisRun& run, const RunLine& lineRuns) {
  std::vector<RootTraits::TagRun>& runs = t.lineRuns[run.currentLine % ringSize(t)];
  runs.clear();
  for (uint32_t i = 0; i < lineRuns.count; ++i) {
    const Run& r = lineRuns.runs[i];
    runs.push_back({r.left, r.right, run.records[std::size_t(r.label)].tag});
  }
  t.trackedLines = run.currentLine;
}

void traitsTagsJoined(RootTraits& t, uint32_t kept, uint32_t absorbed) {
  if (uint32_t* found = findTag(t.slotOfTag, absorbed)) {
    const uint32_t slot = *found;
    removeTag(t.slotOfTag, absorbed);
    // kept's sums first: taking them may add a slot and move every other
    const uint32_t keptSlot = slotFor(t, kept);
    addSums(t.slots[keptSlot], t.slots[slot]);
    joinBands(t, keptSlot, slot);
    t.freeSlots.push_back(slot);
  }
  // the branch points kept for crossings are of kept from now on, also
  // once the skeleton has passed the join and its alias is gone
  for (std::size_t k = t.branchPointsDone; k < t.branchPoints.size(); ++k)
    if (t.branchPoints[k].tag == absorbed) t.branchPoints[k].tag = kept;
  // the skeleton of the lines before the join still carries absorbed
  setTag(t.aliasOfTag, absorbed, kept);
  t.aliases.push_back({t.trackedLines + 1, absorbed});
}

void traitsObjectEnded(RootTraits& t, const ObjectRecord& record, ObjectVerdict verdict, double length) {
  RootTraits::Pending p;
  p.tag = record.tag;
  p.line = t.trackedLines;  // its pixels lie on the lines tracked so far
  p.verdict = verdict;
  p.length = length;
  p.pixels = record.pixelCount;
  t.pending.push_back(p);
}

void traitsObjectAccepted(RootTraits& t, const ObjectMeasures& object) {
  // told right after its end
  if (!t.pending.empty()) t.pending.back().measures = object;
}

void finishTraits(RootTraits& t) {
  t.height = t.trackedLines;
  if (t.held > 0) {
    // the last line: background below it, so no hole
    thinRow(t.thinning, t.current.data(), takeSkeletonRow, &t);
    distanceRow(t.distances, t.current.data(), takeDistanceRow, &t);
  }
  finishDistances(t.distances, takeDistanceRow, &t);
  finishThinning(t.thinning, takeSkeletonRow, &t);
  if (t.skeletonRowsIn > 0) finishRow(t, t.skeletonRowsIn);
  for (uint32_t y = t.skeletonRowsIn > 2 ? t.skeletonRowsIn - 1 : 1; y <= t.skeletonRowsIn; ++y) checkRow(t, y);
  if (t.pruneReach > 0)
    for (uint32_t y = t.prunedRows + 1; y <= t.skeletonRowsIn; ++y) pruneRow(t, y);
  for (uint32_t y = t.measuredRows + 1; y <= t.skeletonRowsIn; ++y) measureRow(t, y);
  t.measuredRows = UINT32_MAX;
  completeObjects(t);
  Traits& im = t.imageTraits;
  im.tips = t.image.tips;
  im.branchPoints = t.image.branchPoints;
  im.crossings = t.image.crossings;
  // from its objects: also those whose skeleton vanished, at their lumped width
  im.meanDiameter = t.imageLength > 0 ? t.imageDiameterLength / t.imageLength : 0;
  im.edgeShare = t.imageLength > 0 ? t.imageNearEdgeLength / t.imageLength : 0;
  im.classes = int(t.edgesInPixels.size()) + 1;
  double length = 0, below = 0;
  for (double share : t.imageShares) length += share;
  for (std::size_t square = 1; square < t.imageShares.size() && length > 0; ++square) {
    below += t.imageShares[square];
    if (below >= length / 2) {
      im.medianDiameter = localDiameter(uint32_t(square)) * t.settings.pixelSize;
      break;
    }
  }
}

const Traits& imageTraits(const RootTraits& t) { return t.imageTraits; }

const std::vector<double>& bandClassLengths(const RootTraits& t) { return t.bandClassLength; }

RootTraitsPtr beginTraits(const TraitSettings& settings, uint32_t width) {
  RootTraitsPtr owned(new (std::nothrow) RootTraits());
  if (owned == nullptr) return owned;
  RootTraits& t = *owned;
  t.settings = settings;
  t.width = width;
  for (double edge : settings.edges) t.edgesInPixels.push_back(edge / settings.pixelSize);
  // in pixels, clamped before it becomes an integer (a tiny pixel or a huge
  // --max-diameter asks for any number)
  double inPixels = settings.largestDiameter / settings.pixelSize;
  if (!(inPixels <= maxResolvedPixels)) inPixels = maxResolvedPixels;  // NaN too
  if (!(inPixels >= 0)) inPixels = 0;
  const uint32_t largest = uint32_t(std::ceil(inPixels));
  // d = 2 sqrt(r^2 - 1/4) is at most inPixels while r^2 <= inPixels^2 / 4 + 1/4
  t.limitSquare = uint32_t(std::floor(inPixels * inPixels / 4 + 0.25));
  t.imageShares.assign(std::size_t(t.limitSquare) + 1, 0.0);
  if (!beginThinning(t.thinning, width, thinningPairsFor(largest))) return nullptr;
  if (!beginDistances(t.distances, width, largest / 2 + 1)) return nullptr;
  // pruning holds 2n + 2 more rows before they are measured, the finishing
  // pass one
  // the longest branch that may go: by default the radius resolved and the margin
  t.pruneReach = settings.pruneByRadius ? uint32_t(std::ceil(pruneRadii * std::sqrt(double(t.limitSquare)) + pruneMargin))
                                        : settings.prune;
  const uint32_t pruneRows = t.pruneReach == 0 ? 0 : 2 * t.pruneReach + 2;
  t.lag = uint32_t(t.thinning.stages) + 3 + pruneRows;
  t.skeletonRing = pruneRows + 4;
  t.branch.reserve(t.pruneReach + 2);
  const std::size_t rows = t.lag + 3;
  t.lineRuns.assign(rows, {});
  t.above.assign(bitRowWords(width), 0);
  t.current.assign(bitRowWords(width), 0);
  t.filled.assign(bitRowWords(width), 0);
  // written only where objects are, read only where the skeleton is
  t.distanceRows.reset(new (std::nothrow) uint16_t[rows * (std::size_t(width) + 2)]);
  if (t.distanceRows == nullptr) return nullptr;
  t.skeletonRows.assign((t.skeletonRing + 1) * std::size_t(width + 2), 0);
  t.measured.assign(3 * std::size_t(width + 2), 0);
  resetTagTable(t.slotOfTag, firstMapEntries);
  resetTagTable(t.aliasOfTag, firstMapEntries);
  return owned;
}


TraitTotals traitTotals(const Traits& t) {
  TraitTotals totals;
  double length = 0;
  for (int k = 0; k < t.classes; ++k) {
    totals.surface += t.surface[std::size_t(k)];
    totals.volume += t.volume[std::size_t(k)];
    length += t.length[std::size_t(k)];
  }
  totals.branchingFrequency = length > 0 ? t.branchPoints / length : 0;
  return totals;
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
