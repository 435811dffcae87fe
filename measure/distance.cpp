#include "measure/distance.h"

#include <algorithm>
#include <cstring>

#include "measure/maskbytes.h"

namespace {

// the rows may take this much at most
constexpr std::size_t maxRingBytes = std::size_t(1) << 30;

// rows y - 1 to y + reach + 1 around the row y out
uint32_t ringRows(const DistanceRows& d) { return d.reach + 3; }

// Mask pixel (column x, row y); rows outside the mask are background.
uint8_t maskAt(const DistanceRows& d, uint32_t x, uint32_t y) {
  if (y < 1 || y > d.pushed) return 0;
  return d.ring[std::size_t(y % ringRows(d)) * (d.width + 2) + x];
}

// The distance down column x from row y to the nearest background pixel,
// capped at reach + 1. The rows below y that are known are scanned once
// each over the whole pass.
uint32_t downward(DistanceRows& d, uint32_t x, uint32_t y) {
  if (d.nextBackground[x] >= y) return std::min(d.nextBackground[x] - y, d.reach + 1);
  const uint32_t known = d.ended ? d.pushed + 1 : d.pushed;  // the row below the mask is background
  uint32_t row = std::max(d.scannedTo[x] + 1, y);
  for (; row <= known; ++row)
    if (maskAt(d, x, row) == 0) break;
  if (row <= known) {
    d.nextBackground[x] = row;
    d.scannedTo[x] = row;
    return std::min(row - y, d.reach + 1);
  }
  d.scannedTo[x] = known;
  return d.reach + 1;  // none within reach below (the rows up to y + reach + 1 are known)
}

// Row y out: g down each column of an object pixel, then the least
// dx² + g² along the row. Only the object pixels are visited (background
// is skipped eight pixels at a time): a column's last background row is
// found from the row above when a run of object pixels starts in it.
void deliver(DistanceRows& d, uint32_t y, DistanceRowHook out, void* user) {
  const uint32_t w = d.width, cap = d.reach + 1;
  const uint8_t* row = d.ring.data() + std::size_t(y % ringRows(d)) * (w + 2);
  std::size_t objects = 0;
  for (uint32_t x = 1; x <= w; ++x) {
    if (x + 8 <= w + 1) {
      uint64_t eight;
      std::memcpy(&eight, row + x, sizeof eight);
      if (eight == 0) {
        x += 7;
        continue;
      }
    }
    if (row[x] == 0) continue;
    if (maskAt(d, x, y - 1) == 0) d.lastBackground[x] = y - 1;
    const uint32_t up = std::min(y - d.lastBackground[x], cap);
    d.vertical[x] = std::min(up, downward(d, x, y));
    d.columns[objects++] = x;
  }
  const uint32_t exact = d.reach * d.reach;
  for (std::size_t k = 0; k < objects; ++k) {
    const uint32_t x = d.columns[k], g = d.vertical[x];
    uint32_t best = g * g;
    // columns 0 and width + 1 are the padding's background
    for (uint32_t dx = 1; dx * dx < best; ++dx) {
      const uint32_t left = x > dx ? d.vertical[x - dx] : 0;
      const uint32_t right = x + dx <= w ? d.vertical[x + dx] : 0;
      const uint32_t nearer = std::min(left, right);
      best = std::min(best, dx * dx + nearer * nearer);
    }
    if (best > exact) d.beyondReach = true;
    d.squared[x] = best;
  }
  d.delivered = y;
  out(user, y, d.squared.data(), d.columns.data(), objects);
  // the row's entries go back to background for the next
  for (std::size_t k = 0; k < objects; ++k) d.vertical[d.columns[k]] = d.squared[d.columns[k]] = 0;
}

}  // namespace

bool beginDistances(DistanceRows& d, uint32_t width, uint32_t reach) {
  d = DistanceRows();
  if (std::size_t(reach + 3) * (std::size_t(width) + 2) > maxRingBytes) return false;
  d.width = width;
  d.reach = reach;
  d.ring.assign(std::size_t(reach + 3) * (width + 2), 0);
  d.nextBackground.assign(width + 2, 0);
  d.scannedTo.assign(width + 2, 0);
  d.lastBackground.assign(width + 2, 0);
  d.vertical.assign(width + 2, 0);
  d.squared.assign(width + 2, 0);
  d.columns.assign(width + 2, 0);
  return true;
}

void distanceRow(DistanceRows& d, const uint64_t* line, DistanceRowHook out, void* user) {
  const uint32_t y = ++d.pushed;
  uint8_t* row = d.ring.data() + std::size_t(y % ringRows(d)) * (d.width + 2);
  maskBytes(line, row, d.width);
  // row y - reach - 1 now knows everything within reach below it
  if (y > d.reach + 1) deliver(d, y - d.reach - 1, out, user);
}

void finishDistances(DistanceRows& d, DistanceRowHook out, void* user) {
  d.ended = true;
  for (uint32_t y = d.delivered + 1; y <= d.pushed; ++y) deliver(d, y, out, user);
}
