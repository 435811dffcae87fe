// The program-wide state.
//
// One static record, `app`, holds for the whole run what several layers
// share: the user's settings (the part that persists in the settings file),
// the current image's parameters, strip table and working buffers, the file
// list of a batch, the state of the analysis that the shell, the batch tool
// and the analysis driver hand to each other, and the notice seam. The
// output files are not here: they belong to whoever runs the analyses
// (files/outputfiles.h).
//
// The other program-wide objects belong to the module that declares them in
// its header: the console grid (platform/console/console.h), the dialog engine's
// value stores and field checks (ui/dialog.h), the menus and dialogs held as
// data (ui/menu.h, app/preferences.h, binary/binarydialog.h), the graphics
// hook (ui/windows.h) and the menu loop's actions and state (app/program.h).
// State that only one module uses is that module's own, out of sight in its
// .cpp file (the window stack's top and count, the line reader's position).
//
// Widths follow the settings file and the TIFF fields, widened where a
// narrow field would silently wrap on large images (image sizes, pixel
// totals, boundary vertices).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/notices.h"

// ---- limits -------------------------------------------------------------

constexpr uint32_t maxImageWidth = 32759;   // widest image the buffers accept
constexpr uint32_t maxImageHeight = 65535;  // highest image the line counter accepts
constexpr int maxFileEntries = 1024;        // entries of one file list
constexpr int lineBufferMargin = 10;        // a line buffer holds width + 10 values

// ---- the settings (persisted in the settings file) ----------------------

// binaryOperation values
enum : uint8_t {
  opNone = 1,
  opDilation = 2,
  opErosion = 3,
  opOpening = 4,
  opClosing = 5,
};

struct Settings {
  // line 1 of the settings file, one raw byte each, in this order
  bool forceInspection = false;
  bool invertImage = false;
  bool graphicsDuringAnalysis = true;
  bool positionColumns = true;
  bool slopeColumns = true;
  uint8_t binaryOperation = opNone;  // 1 to 5
  uint8_t testCoefficient = 3;       // 1 to 8
  bool pauseBetweenImages = false;
  // lines 2 to 5
  double minObjectArea = 0.01;       // square length units; objects not above it are ignored
  double minLengthWidthRatio = 3.0;  // objects whose length/width is below it are ignored
  uint16_t upperThreshold = 500;     // 500 = not yet chosen (the threshold dialog replaces it)
  uint16_t lowerThreshold = 500;
};

// ---- the current image --------------------------------------------------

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

// ---- the file list of a choice or a batch --------------------------------

// FileEntry attributes: the directory bit as the directory search gives it,
// and the browser's "selected" mark
constexpr uint8_t attrDirectory = 0x10;
constexpr uint8_t selectMark = 0x80;

struct FileEntry {
  std::string name;  // file name without directory; empty once consumed
  uint64_t size = 0;       // bytes; 0 for a directory
  int64_t mtime = 0;       // last modification, seconds since 1970
  uint8_t attributes = 0;  // attrDirectory, selectMark
};

// ---- the program-wide record -----------------------------------------------

struct AppState {
  Settings settings;

  // current image
  ImageInfo image;
  std::string imageFileName;  // full path of the current image
  bool imageLoaded = false;  // File found an image; cleared when it is done with
  bool imageOk = false;
  ColorChannel colorChannel = channelNone;  // how a colour image becomes grey; none: refused

  // scale: half the pixel size in the image's length unit
  double halfPixelWidth = 0.5;
  double halfPixelHeight = 0.5;
  // correction factors of the boundary steps, index 1 to 12, held as reciprocals
  std::array<double, 13> stepCorrection{};

  // file list
  std::vector<FileEntry> fileList;  // up to maxFileEntries
  uint32_t fileCount = 0;
  uint32_t fileIndex = 0;     // 1-based index of the current entry
  std::string fileListDir;    // directory of the listed files, with trailing "/"

  // image buffers: slots 1 to 6 of the line window (slot 0 unused), each
  // width + lineBufferMargin 16-bit values of the image they were
  // allocated for; nullptr when not allocated
  std::array<uint16_t*, 7> lineWindow{};
  uint8_t* rowBytes = nullptr;    // one raw row of the file
  uint32_t rowBytesSize = 0;

  // the run: handed between the shell, the batch tool and the analysis
  bool autoAdvance = false;
  bool analysisAccepted = false;

  std::FILE* imageFile = nullptr;    // image being read

  // screen
  uint8_t startRow = 1;
  bool graphicsActive = false;
  int8_t displayScale = 0;  // n > 0: every n-th pixel of every n-th row; n <= 0: -n x -n blocks
  uint8_t maxColor = 0;  // highest colour number (255); 0: graphics never started
  uint16_t screenMaxX = 0, screenMaxY = 0;

  // paths
  std::string programDir;      // directory of the program file, with trailing "/"
  std::string settingsPath;    // the settings file read at start ('' when none was found)
  std::string driverPath;      // the display the graphics start-up tries (an X11 display or a Wayland socket)

  // seams
  NoticeHook noticeHook = nullptr;  // nullptr: one line on standard error
  void* noticeHookUser = nullptr;   // handed to noticeHook
};

extern AppState app;

// ---- operations on the state -------------------------------------------------

// Sets the defaults that do not depend on the screen: the settings, the
// reciprocal step corrections, the image state, programDir.
void initState();

// The name of the current image in messages and files: the current file
// list entry, or the last path component of imageFileName when there is no
// list.
std::string currentImageName();

// Allocates the six line buffers and rowBytes for the current image (all
// values 0). Returns false, with stopCode 2 when a line buffer did not fit
// and 0 when rowBytes did not fit, leaving nothing allocated.
bool allocateImageBuffers(int* stopCode);

// Frees the image buffers; safe when nothing is allocated.
void releaseImageBuffers();
