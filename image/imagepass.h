// One image's analysis pass: everything that belongs to one image, owned in
// one record. Its description (what the header reader made of it), its
// scale (half the pixel size in its length unit), the settings in force for
// it, its reader with the reader's buffers and position, the line window
// and the analysis run with the tracker's workspace. Nothing of it is program-wide: two passes run side by side in one
// process, each reading its own rows.
//
// Opening reads the header, makes the refusals, allocates the line buffers
// and sets the half-pixel sizes; closing releases the file, the strip table
// and the buffers, whatever happened in between. This is the one path the
// menu loop, filum-batch, the tests and the benchmarks take.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "core/imageinfo.h"
#include "core/settingsrecord.h"

struct ImagePass;

// ---- the reader interface ---------------------------------------------------

// One reader of an image's stored rows: the header reader's own strip
// reading, libtiff, libpng and libjpeg, or an image drawn in memory. Each delivers a row in the
// layout of an uncompressed stored row of pass.image (image/linereader.h
// converts them alike). The pass takes the reader its header chose when it
// begins, and reads every row through it.
struct RowReader {
  const char* name;  // "own", "libtiff", "libpng/libjpeg", "memory"
  // Opens pass.fileName, ready for its first row. false: it cannot be read.
  bool (*begin)(ImagePass& pass);
  // The next stored row into pass.rowBytes. false: no whole row could be read.
  bool (*readRow)(ImagePass& pass);
  // Closes the file; safe when nothing is open.
  void (*end)(ImagePass& pass);
  // Its library reads the file itself: the file's digest is taken in a read
  // of its own after the pass, not from the rows on the way.
  bool readsFileItself;
};

// The reader for what the header chose (ImageInfo::reader).
const RowReader& rowReaderOf(ImageReader reader);

// ---- the pass ---------------------------------------------------------------

// The own reader's position in the file and the digest taken on the way
// (image/linereader.cpp).
struct RowDigest;
struct RowDigestDeleter {
  void operator()(RowDigest* digest) const;
};

// The own reader's stream buffer: large enough that a page is read in a few
// hundred system calls, small beside the 16 MiB an analysis may use, and
// on a page boundary (the kernel copies a read into a buffer that is not
// at about a third of the speed).
struct alignas(4096) StreamBuffer {
  char bytes[256 * 1024];
};

struct RowReading {
  const RowReader* reader = nullptr;  // the reader of the pass that is open; nullptr none
  std::FILE* file = nullptr;          // the own reader's stream
  std::unique_ptr<StreamBuffer> streamBuffer;  // its buffer, allocated with the first pass
  uint64_t fileBytes = 0;
  // where the file stands, kept so that a strip that starts where the last
  // one ended needs no seek (a seek empties the stream's buffer)
  uint64_t position = 0;
  // index into image.stripTable of the strip being read; -1 for a one-strip image
  long currentStrip = -1;
  uint32_t rowsOfSingleStrip = 0;  // rows read from a one-strip image, which StripByteCounts bounds
  bool startsPastTheEnd = false;   // the first row begins past the end of the file
  // the file's SHA-256: wanted for the next passes, and the pass's own
  bool digestWanted = false;
  std::unique_ptr<RowDigest, RowDigestDeleter> digest;
};

// The analysis of a pass: its object stack, lines and outcome
// (analysis/driver.cpp), which this layer holds without knowing.
struct AnalysisWork;

struct ImagePass {
  std::string fileName;                     // full path of the image
  ColorChannel colorChannel = channelNone;  // how a colour image becomes grey; none: refused
  Settings settings;                        // the settings in force for this image
  ImageInfo image;                          // what its header reader made of it
  bool imageOk = false;                     // cleared by a data error or a short file
  // scale: half the pixel size in the image's length unit
  double halfPixelWidth = 0.5;
  double halfPixelHeight = 0.5;
  // the line window: slots 1 to 6 (slot 0 unused), each width +
  // lineBufferMargin 16-bit values; nullptr when not allocated
  std::array<uint16_t*, 7> lineWindow{};
  uint8_t* rowBytes = nullptr;  // one stored row of the file
  uint32_t rowBytesSize = 0;
  RowReading reading;
  // made by the first analysis of the pass and kept for the next; released
  // with the pass through releaseAnalysis
  AnalysisWork* analysis = nullptr;
  void (*releaseAnalysis)(AnalysisWork* work) = nullptr;

  ImagePass() = default;
  ImagePass(const ImagePass&) = delete;
  ImagePass& operator=(const ImagePass&) = delete;
  ~ImagePass();
};

// The programs' image: the menu loop's current image and filum-batch's
// image being analysed, which the screens, the reports and the programs
// share. Nothing in image/, binary/ or analysis/ reads it: they take the
// pass they are given.
ImagePass& currentImage();

// Half the pixel size from the image's resolution (pixels per unit): the
// one place the scale is computed.
void setScaleFromResolution(ImagePass& pass);

// Allocates the six line buffers and rowBytes for pass.image (all values
// 0). Returns false, with stopCode 2 when a line buffer did not fit and 0
// when rowBytes did not fit, leaving nothing allocated.
bool allocateImageBuffers(ImagePass& pass, int* stopCode);
// Frees the buffers; safe when nothing is allocated.
void releaseImageBuffers(ImagePass& pass);

// ---- opening and closing ------------------------------------------------------

enum ImageOpenResult : uint8_t {
  imageReady = 0,           // header read, buffers allocated, half-pixel sizes set
  imageNotTiff = 1,         // (strict) the file is no TIFF
  imageHeaderUnusable = 2,  // pass.imageOk is false: a data error, or no header reader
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
  // Reads pass.fileName into pass.image; nullptr: readImageHeader, which
  // chooses between the header reader and libtiff (image/readerchoice.h).
  void (*readHeader)(ImagePass& pass) = nullptr;
};

struct ImageOpening {
  ImageOpenResult result = imageReady;
  int stopCode = 0;         // imageNoMemory: allocateImageBuffers' code (2 a line buffer, 0 the row)
  std::string undecodable;  // imageUndecodable: what the rows are ("compressed", "palette colour", ...)
};

// Opens pass.fileName for an analysis, reading colour as pass.colorChannel
// says. The refusals come in the order no TIFF, unusable header (strict
// only), then colour, width, height and no pixels (each that applies
// raises its notice), then undecodable rows (strict only); the buffers are
// allocated only when none applies.
ImageOpening openImageForAnalysis(ImagePass& pass, const ImageOpenRules& rules = {});

// An inverted image is analysed with its polarity flipped: called once for
// each analysis that starts, never for a dialog that was cancelled.
void applyInvertSetting(ImagePass& pass, const Settings& settings);

// Closes the image file and releases the strip table and the buffers; safe
// when nothing is open.
void closeImageForAnalysis(ImagePass& pass);
