// The exact Euclidean distance of every object pixel to the nearest
// background pixel, streamed in the one pass over the binary rows: the
// distance transform of the mask padded with background on every side
// (pixel centres, unit pixels), as squared whole numbers.
//
// The transform is separable. Down each column the distance g to the
// nearest background pixel above or below is found with two pointers per
// column that only move down; along each row the squared distance of an
// object pixel is the least dx² + g² over the columns dx away, and no
// column further than the best distance so far can beat it. Distances up
// to `reach` are exact; g is capped at reach + 1, so a pixel whose
// distance is beyond reach reads beyond it (and `beyondReach` says so).
//
// Row y of the transform is complete once row y + reach + 1 of the mask
// has come in. Memory: reach + 3 mask rows and a few words a column,
// allocated by beginDistances; nothing is allocated per row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Receives row y (1 = top) of the squared distances at indices 1 to width:
// 0 for background, beyond reach² for a pixel beyond reach; columns lists
// the row's object pixels, count of them, in order. Valid until the next
// call into the transform.
using DistanceRowHook = void (*)(void* user, uint32_t row, const uint32_t* squared, const uint32_t* columns,
                                 std::size_t count);

struct DistanceRows {
  uint32_t width = 0;
  uint32_t reach = 0;       // distances up to this are exact
  uint32_t pushed = 0;      // mask rows in
  uint32_t delivered = 0;   // rows of distances out
  bool ended = false;       // the mask ended after `pushed` rows
  bool beyondReach = false; // some object pixel lies further than reach from the background
  std::vector<uint8_t> ring;              // reach + 3 mask rows, by row modulo reach + 3
  std::vector<uint32_t> nextBackground;   // per column: a background row at or below the row out, 0 none found
  std::vector<uint32_t> scannedTo;        // per column: the last mask row looked at for it
  std::vector<uint32_t> lastBackground;   // per column: the last background row at or above the row out
  std::vector<uint32_t> vertical;         // g of the row out, indices 1 to width, capped at reach + 1
  std::vector<uint32_t> squared;          // the row out
  std::vector<uint32_t> columns;          // the row's object columns
};

// false: the rows do not fit in memory (nothing is kept).
bool beginDistances(DistanceRows& rows, uint32_t width, uint32_t reach);

// The mask's next row, packed (core/bitrows.h); the rows of distances it
// completes go to out.
void distanceRow(DistanceRows& rows, const uint64_t* row, DistanceRowHook out, void* user);

// The mask ended: the rows still pending go to out.
void finishDistances(DistanceRows& rows, DistanceRowHook out, void* user);
