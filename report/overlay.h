// The overlay picture: the image reduced to fit a square of longSide pixels
// (never enlarged), in grey, with the pixels of accepted objects in one
// colour and those of objects ignored by the size filters in another,
// written as a PNG. It shows at a glance what was counted and what the
// filters dropped.
//
// An object's fate is known only when it ends, so every picture pixel that
// an open object touches holds a key of that object; keys that meet in a
// join are linked, and the end of an object decides the colour of its key.
// The colours are resolved when the picture is written, or earlier when
// the keys run out.
//
// Memory: two bytes per picture pixel (an A4 page at 600 dpi, 5100 x 7000,
// at the default 2000 pixels: 1457 x 2000, 5.6 MiB), two tables of 65536
// keys (192 KiB), and one row of grey sums and a column table as wide as the
// image; nothing grows with the image's height and nothing is allocated per
// row.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "measure/measures.h"
#include "measure/runs.h"
#include "report/sink.h"
#include "core/tagtable.h"

constexpr uint32_t defaultOverlaySize = 2000;
// The longest side a picture may have: 4096 x 4096 cells of two bytes are 32 MiB.
constexpr uint32_t maxOverlaySize = 4096;

// The colours, red, green and blue (a palette that colour-blind readers tell apart).
constexpr uint8_t overlayAcceptedColour[3] = {0, 114, 178};  // blue
constexpr uint8_t overlayIgnoredColour[3] = {230, 159, 0};   // orange

struct OverlayPicture {
  uint32_t width = 0, height = 0;            // of the picture
  uint32_t imageWidth = 0, imageHeight = 0;  // of the image
  uint8_t bitsPerSample = 8;
  uint16_t photometric = 1;
  // picture pixels, row by row: below 256 a grey level; cellAccepted or
  // cellIgnored a colour; from firstKey on the key of an open object
  std::vector<uint16_t> cells;
  std::vector<uint32_t> columnCell;   // image column 1 to imageWidth -> picture column
  std::vector<uint32_t> columnCount;  // image columns per picture column
  std::vector<uint32_t> greySum;      // of the picture row being read
  uint32_t sumRow = 0;                // picture row the sums belong to
  uint32_t rowsSummed = 0;            // image rows in the sums
  // the grey of every rowStride-th image row and columnStride-th column,
  // the objects of every lineStride-th line only (1: all; sampleOverlayGrey)
  uint32_t rowStride = 1, columnStride = 1, lineStride = 1;
  // keys: parent links (a key that is its own parent is a root) and the
  // fate of each root: 0 open, else cellAccepted or cellIgnored
  std::vector<uint16_t> parent;
  std::vector<uint16_t> fate;
  std::vector<uint16_t> renumber;     // scratch of the compaction
  // scratch of a line: its runs by their records' creation numbers, oldest first
  std::vector<std::pair<uint32_t, uint32_t>> runOrder;
  uint32_t nextKey = 0;
  TagTable keys;                    // open object's tag -> key
  // with the root traits: per picture pixel the skeleton's mark drawn over
  // the rest (markSkeleton, markTip, markBranchPoint; 0 none); empty without
  std::vector<uint8_t> marks;
  bool skeleton = false;  // the marks hold the skeleton's (beginOverlayMarks)
  bool framed = false;    // they hold a region's frame (overlayFrame)
};

enum OverlayMark : uint8_t { markNone = 0, markSkeleton = 1, markTip = 2, markBranchPoint = 3, markFrame = 6 };

// The skeleton's colours: black (on the accepted objects' blue and on the
// grey beside a root narrower than a picture pixel), yellow and reddish
// purple.
constexpr uint8_t overlaySkeletonColour[3] = {0, 0, 0};
constexpr uint8_t overlayTipColour[3] = {240, 228, 66};
constexpr uint8_t overlayBranchColour[3] = {204, 121, 167};

// The picture will show the skeleton (its palette then has three colours
// more and three grey levels fewer).
void beginOverlayMarks(OverlayPicture& picture);

// The frame of a region of interest: vermillion, one colour more and one
// grey level fewer.
constexpr uint8_t overlayFrameColour[3] = {213, 94, 0};

// Draws the frame of the image's pixels left to left + width - 1 and top
// to top + height - 1 (from 0) over the picture; its name is the legend's.
void overlayFrame(OverlayPicture& picture, uint32_t left, uint32_t top, uint32_t width, uint32_t height);

// A skeleton pixel of the image (column x, row y, from 1) with its degree:
// its picture pixel shows the line, a tip (1) or a branch point (3 or
// more) as a square of 5 x 5 picture pixels drawn over the line, whatever
// the reduction. Only marks on accepted objects' pixels are drawn (when the
// picture is written, once every object's fate is known).
void overlayMark(OverlayPicture& picture, uint32_t x, uint32_t y, uint8_t degree);

constexpr uint16_t cellAccepted = 256;
constexpr uint16_t cellIgnored = 257;
constexpr uint32_t firstKey = 258;

// The picture's size for an image: the long side reduced to longSide when
// it is longer, the short side in proportion (at least 1).
void overlaySize(uint32_t imageWidth, uint32_t imageHeight, uint32_t longSide, uint32_t* width,
                 uint32_t* height);

// Starts the picture of an image of this size and form (bitsPerSample 1,
// 4, 8 or 16; photometric as the line reader reads it).
void beginOverlay(OverlayPicture& picture, uint32_t imageWidth, uint32_t imageHeight, uint32_t longSide,
                  uint8_t bitsPerSample, uint16_t photometric);

// The picture's grey from samples x samples image pixels of each picture
// pixel, not all of them, and the objects of every fourth line (after
// beginOverlay): a thumbnail's picture reads a small part of the image's
// grey, and shows every object four lines high or slanted (a thinner one
// along the rows may show broken).
void sampleOverlayGrey(OverlayPicture& picture, uint32_t samples);

// ---- the pass (writer functions; user is the OverlayPicture) ------------------------

// The picture as a writer of the report sink.
ReportWriter overlayWriter(OverlayPicture& picture);

void overlayRowRead(void* user, uint32_t row, const uint8_t* bytes);
void overlayLineTracked(void* user, const AnalysisRun& run, const RunLine& runs);
void overlayTagsJoined(void* user, uint32_t kept, uint32_t absorbed);
void overlayObjectEnded(void* user, const ObjectRecord& record, ObjectVerdict verdict, double length);

// ---- the result ----------------------------------------------------------------------

// The colour of picture pixel (x, y) from the top left, after the pass, as
// the PNG has it.
void overlayPixel(const OverlayPicture& picture, uint32_t x, uint32_t y, uint8_t rgb[3]);

// Writes the picture as an 8-bit palette PNG (254 grey levels and the two
// colours) with legend as its "Description"
// text, after giving every ended object's pixels their colour. false:
// nothing is left at path, and *error names the file and the system's
// reason.
bool writeOverlayPng(OverlayPicture& picture, const std::string& path, const std::string& legend,
                     std::string* error);

// Writes the picture reduced to fit longSide (never enlarged) as a PNG,
// each pixel the strongest colour of those it covers or their mean grey,
// through a temporary file renamed to path; *width and *height get its
// size. false: nothing is left at path, and *error says why.
bool writeOverlayThumbnail(OverlayPicture& picture, uint32_t longSide, const std::string& path, uint32_t* width,
                           uint32_t* height, std::string* error);

// The legend line for an image.
std::string overlayLegend(const std::string& imageName, const OverlayPicture& picture);
