#include "measure/thinning.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "measure/maskbytes.h"

namespace {

// The removal table of the reference's thinning, by the neighbourhood's
// code: NW 1, N 2, NE 4, E 8, SE 16, S 32, SW 64, W 128 for each object
// neighbour. 1: removed in the first subiteration of a pair, 2: in the
// second, 3: in either, 0: never.
constexpr uint8_t removalTable[256] = {
    0, 0, 0, 1, 0, 0, 1, 3, 0, 0, 3, 1, 1, 0, 1, 3,
    0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 3, 0, 3, 3,
    0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 3, 0, 2, 2,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,
    3, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 3, 0, 2, 0,
    0, 0, 3, 1, 0, 0, 1, 3, 0, 0, 0, 0, 0, 0, 0, 1,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
    3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    2, 3, 1, 3, 0, 0, 1, 3, 0, 0, 0, 0, 0, 0, 0, 1,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    2, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
    3, 3, 0, 1, 0, 0, 0, 0, 2, 2, 0, 0, 2, 0, 0, 0,
};

constexpr uint32_t zeroRow = 0;         // the pool's row of background, never freed
constexpr int slotsPerStage = 4;        // rows q - 1 to q + 1 of a stage and the spans of one more
constexpr uint32_t noChange = UINT32_MAX;  // changedFirst of a row its stage left as it was
// the pipeline's rows may take this much at most: 2 x 130 stages of the
// widest image take about 35 MB
constexpr std::size_t maxPoolBytes = std::size_t(1) << 30;
constexpr int maxPairs = 1 << 20;  // more could not fit in the pool, and 2 x pairs stays an int

std::size_t slotOf(int stage, uint32_t row) { return std::size_t(stage) * slotsPerStage + row % slotsPerStage; }

uint8_t* rowBytes(Thinning& t, uint32_t poolRow) { return t.pool.get() + std::size_t(poolRow) * (t.width + 2); }

void release(Thinning& t, uint32_t poolRow) {
  if (poolRow == zeroRow) return;
  if (--t.poolUses[poolRow] == 0) t.freeRows.push_back(poolRow);
}

// Puts poolRow into the slot of (stage, row), with the columns changed.
void hold(Thinning& t, int stage, uint32_t row, uint32_t poolRow, uint32_t first, uint32_t last) {
  const std::size_t slot = slotOf(stage, row);
  if (poolRow != zeroRow) ++t.poolUses[poolRow];
  release(t, t.slotRow[slot]);
  t.slotRow[slot] = poolRow;
  t.changedFirst[slot] = first;
  t.changedLast[slot] = last;
}

uint32_t takeRow(Thinning& t) {
  const uint32_t row = t.freeRows.back();
  t.freeRows.pop_back();
  return row;
}

// The columns stage s must examine on its row q: near what stages s - 1
// and s - 2 removed on rows q - 1 to q + 1 (every column for the first two
// stages, which have no stage of their kind before them). false: none.
bool columnsToExamine(const Thinning& t, int s, uint32_t q, uint32_t* first, uint32_t* last) {
  if (s <= 2) {
    *first = 1;
    *last = t.width;
    return true;
  }
  // most stages most of the time: nothing removed near row q lately
  if (t.lastChanged[std::size_t(s - 1)] + 1 < q && t.lastChanged[std::size_t(s - 2)] + 1 < q) return false;
  uint32_t lo = noChange, hi = 0;
  for (int stage : {s - 1, s - 2})
    for (uint32_t row = q - 1; row <= q + 1; ++row) {
      const std::size_t slot = slotOf(stage, row);
      if (t.changedFirst[slot] == noChange) continue;
      lo = std::min(lo, t.changedFirst[slot]);
      hi = std::max(hi, t.changedLast[slot]);
    }
  if (lo == noChange) return false;
  *first = lo > 1 ? lo - 1 : 1;
  *last = std::min(hi + 1, t.width);
  return true;
}

// Stage s makes its row q from rows q - 1, q and q + 1 of stage s - 1.
void stageRow(Thinning& t, int s, uint32_t q) {
  const uint32_t inRow = t.slotRow[slotOf(s - 1, q)];
  uint32_t first = 0, last = 0;
  if (inRow == zeroRow || !columnsToExamine(t, s, q, &first, &last)) {
    hold(t, s, q, inRow, noChange, 0);
    return;
  }
  const uint8_t* up = rowBytes(t, t.slotRow[slotOf(s - 1, q - 1)]);
  const uint8_t* mid = rowBytes(t, inRow);
  const uint8_t* down = rowBytes(t, t.slotRow[slotOf(s - 1, q + 1)]);
  const uint8_t mask = (s % 2 == 1) ? 1 : 2;  // odd stages are the first subiteration
  uint32_t outRow = zeroRow, removedFirst = noChange, removedLast = 0;
  uint8_t* out = nullptr;
  for (uint32_t c = first; c <= last; ++c) {
    // eight background pixels at once are skipped
    if (c + 8 <= last + 1) {
      uint64_t eight;
      std::memcpy(&eight, mid + c, sizeof eight);
      if (eight == 0) {
        c += 7;
        continue;
      }
    }
    if (mid[c] == 0) continue;
    const unsigned code = up[c - 1] | up[c] << 1 | up[c + 1] << 2 | mid[c + 1] << 3 | down[c + 1] << 4 |
                          down[c] << 5 | down[c - 1] << 6 | mid[c - 1] << 7;
    if ((removalTable[code] & mask) == 0) continue;
    if (out == nullptr) {
      outRow = takeRow(t);
      out = rowBytes(t, outRow);
      std::memcpy(out, mid, t.width + 2);
      removedFirst = c;
    }
    out[c] = 0;
    removedLast = c;
  }
  if (out == nullptr) {
    hold(t, s, q, inRow, noChange, 0);
    return;
  }
  if (s >= t.stages - 1) t.unfinished = true;
  t.lastChanged[std::size_t(s)] = q;
  t.poolUses[outRow] = 0;
  hold(t, s, q, outRow, removedFirst, removedLast);
}

// One more row into the pipeline (nullptr: background), and every stage's
// row that it completes.
void push(Thinning& t, const uint64_t* line, SkeletonRowHook out, void* user) {
  const uint32_t r = ++t.pushed;
  if (line == nullptr) {
    hold(t, 0, r, zeroRow, noChange, 0);
  } else {
    const uint32_t poolRow = takeRow(t);
    uint8_t* bytes = rowBytes(t, poolRow);
    maskBytes(line, bytes, t.width);
    bytes[0] = bytes[t.width + 1] = 0;
    t.poolUses[poolRow] = 0;
    hold(t, 0, r, poolRow, noChange, 0);
  }
  for (int s = 1; s <= t.stages && r > uint32_t(s); ++s) {
    const uint32_t q = r - uint32_t(s);
    if (t.ended && q > t.height) {
      hold(t, s, q, zeroRow, noChange, 0);  // below the mask: background at every stage
      continue;
    }
    stageRow(t, s, q);
    if (s == t.stages) out(user, q, rowBytes(t, t.slotRow[slotOf(s, q)]));
  }
}

}  // namespace

bool beginThinning(Thinning& t, uint32_t width, int pairs) {
  t = Thinning();
  if (pairs < 1) pairs = 1;
  if (pairs > maxPairs) return false;
  const std::size_t slots = std::size_t(2 * pairs + 1) * slotsPerStage;
  // every slot may hold a row of its own, one more is being made, and the
  // background row
  const std::size_t rows = slots + 2;
  if (rows * (std::size_t(width) + 2) > maxPoolBytes) return false;
  t.width = width;
  t.stages = 2 * pairs;
  // without zeroing: a page takes memory once a row in it is taken; the
  // background row alone is cleared
  t.pool.reset(new (std::nothrow) uint8_t[rows * (std::size_t(width) + 2)]);
  if (t.pool == nullptr) return false;
  std::memset(t.pool.get(), 0, std::size_t(width) + 2);
  t.poolUses.assign(rows, 0);
  t.freeRows.clear();
  t.freeRows.reserve(rows);
  for (std::size_t k = rows - 1; k >= 1; --k) t.freeRows.push_back(uint32_t(k));
  t.slotRow.assign(slots, zeroRow);
  t.changedFirst.assign(slots, noChange);
  t.changedLast.assign(slots, 0);
  t.lastChanged.assign(std::size_t(t.stages) + 1, 0);
  return true;
}

void thinRow(Thinning& t, const uint64_t* row, SkeletonRowHook out, void* user) { push(t, row, out, user); }

void finishThinning(Thinning& t, SkeletonRowHook out, void* user) {
  t.height = t.pushed;
  t.ended = true;
  if (t.height == 0) return;
  for (int k = 0; k < t.stages; ++k) push(t, nullptr, out, user);
}

bool thinningRemoves(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint32_t x) {
  const unsigned code = (up[x - 1] & 1) | (up[x] & 1) << 1 | (up[x + 1] & 1) << 2 | (mid[x + 1] & 1) << 3 |
                        (down[x + 1] & 1) << 4 | (down[x] & 1) << 5 | (down[x - 1] & 1) << 6 | (mid[x - 1] & 1) << 7;
  return removalTable[code] != 0;
}

int thinningPairsFor(uint32_t diameter) { return int(std::min<uint32_t>(diameter / 2, maxPairs)) + 2; }
