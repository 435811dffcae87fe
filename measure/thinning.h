// The skeleton of the binary rows, streamed in the one pass over them.
//
// The thinning is the reference's (scikit-image 0.19's skeletonize, the
// Zhang and Suen family): the mask, padded with background, goes through
// pairs of parallel 3 x 3 subiterations (a first and a second), each
// removing the object pixels whose eight neighbours a fixed table marks
// for it, until a whole pair removes nothing.
//
// Streamed, each subiteration is one stage of a pipeline: stage s makes its
// row q from rows q - 1 to q + 1 of stage s - 1, so the skeleton's row q
// leaves the pipeline when the mask's row q + stages has come in. A pass
// decides a pixel only from its 3 x 3 neighbourhood, so once nothing in that
// neighbourhood changed since the stage of the same kind before, it decides
// as that stage did: a stage examines only the columns near what the two
// stages before it removed, and a row it leaves as it was is shared, not
// copied. The work follows the object pixels that are thinned away.
//
// A pipeline of K pairs gives the reference's skeleton wherever the
// reference ends within K pairs, that is for objects up to about 2K pixels
// thick; when its last pair still removes a pixel the skeleton may be
// unfinished, and `unfinished` says so. A diagonal band two pixels wide is
// taken off a pixel a pair from its ends along its whole length, so no
// number of pairs finishes every object: thinningRemoves tells a caller
// which pixels are still to go.
//
// Memory: at most 4 x (2K + 1) rows of width + 2 bytes, allocated by
// beginThinning and taken as the rows a stage changes need them (most are
// shared); nothing is allocated per row.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// Receives the skeleton's row (1 = top) at indices 1 to width, 1 a
// skeleton pixel; the bytes stay valid until the next call into the
// pipeline.
using SkeletonRowHook = void (*)(void* user, uint32_t row, const uint8_t* skeleton);

struct Thinning {
  uint32_t width = 0;
  int stages = 0;       // 2 per pair of subiterations
  uint32_t pushed = 0;  // rows pushed in, the mask's and the background below it
  uint32_t height = 0;  // the mask's rows, known once it ended
  bool ended = false;   // finishThinning was called
  bool unfinished = false;  // the last pair removed a pixel: the skeleton may not be done
  // the row pool: every row a stage holds points into it, rows a stage
  // left unchanged are shared
  // rows of width + 2 bytes, 0 and width + 1 always background; left
  // unwritten until a row is first taken, so that only the rows in use
  // take memory
  std::unique_ptr<uint8_t[]> pool;
  std::vector<uint32_t> poolUses;     // how many stage slots hold each row
  std::vector<uint32_t> freeRows;     // rows no slot holds
  // per stage (0 = the mask) and slot (row number modulo 4): its row and the
  // columns its stage removed pixels in (first > last: none)
  std::vector<uint32_t> slotRow;
  std::vector<uint32_t> changedFirst, changedLast;
  std::vector<uint32_t> lastChanged;  // per stage: the last row it removed a pixel of, 0 none
};

// Prepares a pipeline of `pairs` pairs of subiterations for rows of width
// pixels. false: it does not fit in memory (nothing is kept).
bool beginThinning(Thinning& thinning, uint32_t width, int pairs);

// The mask's next row, packed (core/bitrows.h). The skeleton rows it
// completes go to out.
void thinRow(Thinning& thinning, const uint64_t* row, SkeletonRowHook out, void* user);

// The mask ended: the rows still in the pipeline go to out.
void finishThinning(Thinning& thinning, SkeletonRowHook out, void* user);

// True when a subiteration of either kind removes the pixel at column x of
// mid, with the rows up and down (rows of width + 2 bytes, bit 0 of each
// byte the pixel): a skeleton with such a pixel is not finished.
bool thinningRemoves(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint32_t x);

// The pairs of subiterations that thin an object up to `diameter` pixels
// thick.
int thinningPairsFor(uint32_t diameter);
