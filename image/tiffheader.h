// Reading a TIFF header and its first image file directory into an image
// pass's description, with questionable tags flagged (notice 5) and data
// errors reported (notice 1, which clears the pass's imageOk).
//
// The reader never rejects an image itself; checkImageUsable() makes the
// refusals that the main loop and the batch tool make right after it.
// Nothing read from the file is trusted: every offset and count is checked
// against the file's size before it is used or allocated for.
//
// What it accepts: uncompressed, one plane, 1, 4 or 8 bits of grey, one or
// several strips, "II" or "MM". Everything else is read as far as it goes
// and flagged on the tag that makes it doubtful (259 compressed, 262 palette
// or no PhotometricInterpretation, 273 no StripOffsets, 322 tiled, 258 odd
// bit depths, 266 bits in reverse order, and any tag met a second time), so
// that the user can confirm or correct it.
//
// The work of a read is bounded by the file's size: the first occurrence of
// a tag counts, the resolutions read one value, and the bytes read, values
// included, never exceed readBudgetFactor times the file's size (plus a
// little for the fixed header); past that the file is a data error. Sizes
// that depend on several tags (the row length, the rows of each strip) are
// computed once the directory is read, whatever the order of its entries.
#pragma once

#include <cstdint>
#include <string>

#include "image/imagepass.h"

// ---- tags and field types ---------------------------------------------------

// The TIFF tags the reader and the binary TIFF writer know.
enum TiffTag : uint16_t {
  tagNewSubfileType = 254,
  tagImageWidth = 256,
  tagImageLength = 257,
  tagBitsPerSample = 258,
  tagCompression = 259,
  tagPhotometric = 262,  // PhotometricInterpretation
  tagFillOrder = 266,
  tagStripOffsets = 273,
  tagSamplesPerPixel = 277,
  tagRowsPerStrip = 278,
  tagStripByteCounts = 279,
  tagXResolution = 282,
  tagYResolution = 283,
  tagPlanarConfiguration = 284,
  tagResolutionUnit = 296,
  tagTileWidth = 322,
  tagTileOffsets = 324,
  tagSampleFormat = 339,
};

// TIFF field types.
enum TiffType : uint16_t { typeByte = 1, typeShort = 3, typeLong = 4, typeRational = 5, typeSRational = 10 };

// ---- reading --------------------------------------------------------------

// Reads pass.fileName into pass.image; sets pass.imageOk to true first.
// A file that is not a TIFF leaves pass.image at its initial values with
// isTiff false, so that the user can describe a raw image instead. A file
// that cannot be opened clears imageOk (notice 1) and isTiff.
void readTiffHeader(ImagePass& pass);

// The bytes a header read may consume: this many times the file's size,
// plus readBudgetSlack for the fixed header of a tiny file.
constexpr uint64_t readBudgetFactor = 8;
constexpr uint64_t readBudgetSlack = 4096;

// The initial state of a header read: sizes, depth and colour mode 0,
// "pixel" at 1.0 per pixel, isTiff true, no questionable tag, no strips.
// photometric and bytesPerRow keep their values.
void resetImageInfo(ImageInfo& image);

// ---- the caller's refusals --------------------------------------------------

// The refusals after a header read: an RGB image (notice 5 naming 262), an
// image wider than 32759 pixels (notice 6) or higher than 65535 lines
// (notice 8), and a TIFF image of no pixels (width or height 0, notice 9),
// checked in this order. Each that applies clears pass.imageOk and raises
// its notice; the result is false with the first one's reason, "rgb",
// "width", "height" or "empty", or true with reason '' when none applies.
bool checkImageUsable(ImagePass& pass, std::string* reason);

// Both readers' rules for the resolution: without both resolutions, or with
// one that is not positive, the image is in pixels (1 per pixel); inches
// become centimetres. resolutionUnit is "inch", "cm" or "pixel" on entry.
void settleResolutionUnit(ImageInfo& image, bool bothGiven);

// ---- the strip table ------------------------------------------------------------

// Empties image.stripTable.
void freeStripTable(ImageInfo& image);
