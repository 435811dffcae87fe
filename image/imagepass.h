// Opening an image for an analysis and closing it again: the one path the
// menu loop, filum-batch, the tests and the benchmarks take. Opening reads
// the header, makes the refusals, allocates the line buffers and sets the
// half-pixel sizes; closing releases the file, the strip table and the
// buffers, whatever happened in between.
#pragma once

#include <cstdint>
#include <string>

enum ImageOpenResult : uint8_t {
  imageReady = 0,           // header read, buffers allocated, half-pixel sizes set
  imageNotTiff = 1,         // (strict) the file is no TIFF
  imageHeaderUnusable = 2,  // app.imageOk is false: a data error, or no header reader
  imageColour = 3,          // refused: an RGB image (notice 5 on tag 262)
  imageTooWide = 4,         // refused: wider than 32759 pixels (notice 6)
  imageTooHigh = 5,         // refused: higher than 65535 lines (notice 8)
  imageUndecodable = 6,     // (strict) the rows cannot be read as they stand
  imageNoMemory = 7,        // the line buffers do not fit; nothing is allocated
  imageEmpty = 8,           // refused: a TIFF image of no pixels, width or height 0 (notice 9)
};

struct ImageOpenRules {
  // Nobody confirms a questionable header: a file that is no TIFF, or whose
  // rows cannot be read as they stand, is refused. The menu loop leaves
  // both to the user and the image information dialog.
  bool strict = false;
  // Reads app.imageFileName into app.image; nullptr: readImageHeader, which
  // chooses between the header reader and libtiff (image/readerchoice.h).
  void (*readHeader)() = nullptr;
};

struct ImageOpening {
  ImageOpenResult result = imageReady;
  int stopCode = 0;         // imageNoMemory: allocateImageBuffers' code (2 a line buffer, 0 the row)
  std::string undecodable;  // imageUndecodable: what the rows are ("compressed", "palette colour", ...)
};

// Opens app.imageFileName for an analysis. The refusals come in the order
// no TIFF, unusable header (strict only), then colour, width, height and
// no pixels (each that applies raises its notice), then undecodable rows (strict
// only); the buffers are allocated only when none applies.
ImageOpening openImageForAnalysis(const ImageOpenRules& rules = {});

// An inverted image is analysed with its polarity flipped: called once for
// each analysis that starts, never for a dialog that was cancelled.
void applyInvertSetting();

// Closes the image file and releases the strip table and the buffers; safe
// when nothing is open.
void closeImageForAnalysis();
