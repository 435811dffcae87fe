// What an image is, as its reader describes it: sizes, depth, polarity,
// resolution, strips and which reader delivers its rows. A plain record:
// the image pass (image/imagepass.h) owns one for its image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---- limits -------------------------------------------------------------

constexpr uint32_t maxImageWidth = 32759;   // widest image the buffers accept
constexpr uint32_t maxImageHeight = 65535;  // highest image the line counter accepts
constexpr int lineBufferMargin = 10;        // a line buffer holds width + 10 values

// ---- the image ----------------------------------------------------------

// One strip of an image stored in several strips, in file order.
struct StripEntry {
  uint32_t offset = 0;        // byte offset of the strip in the file
  uint32_t rowsPerStrip = 0;  // rows in the strip
  uint32_t rowsRead = 0;      // rows of this strip consumed in the current pass
  uint32_t byteCount = 0;     // StripByteCounts: the strip's rows stop there; 0 = not given
};

// colorMode values
enum : uint8_t { colorBW = 0, colorRGB = 1, colorPalette = 3 };

// Who delivers an image's rows: the header reader's own strip reading, or
// libtiff, which decodes what that reading cannot (compression, tiles,
// BigTIFF, 2 and 16 bits, grey palettes, one channel of a colour image).
// readerRaster: a PNG or JPEG scan, through libpng or libjpeg (image/rasterreader.h);
// readerMemory: an image drawn in memory (image/memoryimage.h)
enum ImageReader : uint8_t { readerOwn = 0, readerLibtiff = 1, readerRaster = 2, readerMemory = 3 };

// The channel of an RGB image that becomes its grey rows; channelNone
// refuses colour images. Chosen for a run (filum-batch --channel), never
// saved in the settings file.
enum ColorChannel : uint8_t { channelNone = 0, channelLuma = 1, channelRed = 2, channelGreen = 3, channelBlue = 4 };

struct ImageInfo {
  uint16_t photometric = 0;  // 0 negative (0 is white), 1 positive (0 is black); others kept as read
  uint32_t height = 0;       // rows (ImageLength); 32 bits so that 65536 is not read as 0
  uint32_t width = 0;        // pixels in a row (ImageWidth)
  uint32_t bytesPerRow = 0;  // bytes of one stored row
  uint32_t headerBytes = 0;  // offset of the first image row (the first strip)
  uint32_t stripBytes = 0;   // StripByteCounts of a one-strip image: its rows stop there; 0 = not given
  std::string resolutionUnit = "pixel";  // "pixel", "inch" or "cm"; after a read only "pixel" or "cm"
  double xResolution = 1.0;  // pixels per resolutionUnit; 1.0 for "pixel"
  double yResolution = 1.0;
  uint8_t colorMode = colorBW;
  uint8_t bitsPerSample = 0;  // 1, 4 or 8 (others only when questionable); 16 from libtiff
  bool bigEndian = false;     // the file's byte order is "MM"
  bool isTiff = false;        // the file began with a valid TIFF header
  uint16_t questionableTag = 0;  // last tag found questionable, 0 none
  // why the rows cannot be read as they stand, whatever the user confirms:
  // "compressed", "tiled", "planes" (one plane a sample) or "no strips";
  // '' when they can. The batch tool refuses such images rather than report
  // numbers measured on undecoded bytes.
  std::string undecodable;
  std::vector<StripEntry> stripTable;  // empty for a one-strip image
  // libtiff: the fields above describe the rows as it delivers them
  // (grey, 1, 4, 8 or 16 bits in the stored layout), and readerReason says
  // why it reads them ("LZW compression, tiles of 256 x 256"); '' for readerOwn
  ImageReader reader = readerOwn;
  std::string readerReason;
};
