// Decoding rows through libtiff.
//
// One TIFF handle is open at a time (one image is read at a time), with
// the buffers of its pass:
//   strips: one decoded scanline (or none: a grey row is decoded straight
//           into the caller's row bytes);
//   tiles:  one row of tiles, tile length x (tiles across x tile row bytes),
//           and one tile, into which each tile is decoded before its rows
//           are copied to their places.
// libtiff decodes each strip or tile in place from a mapping of the file
// (see Source below), so it holds no copy of the compressed data, only the
// decoder's state, which is a few rows at most; the mapped pages are given
// back every 32 rows. A file stored with the low bit first (FillOrder 2)
// is the exception: libtiff reverses a copy of each strip.
//
// Speed: the decoding is libtiff's. A whole filum-batch analysis of the A4
// benchmark scan (5100 x 7000) runs at about 170 MP/s from LZW strips, 140
// from one LZW strip, 480 from uncompressed tiles and 430 at 16 bits, with
// a peak of 4.8 to 8.3 MiB (bench/run-bench.py; bench/README.md).
#include "image/libtiffreader.h"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/names.h"
#include "image/tiffheader.h"
#include "platform/os/filemap.h"
#include "platform/os/system.h"

namespace {

// ---- messages -----------------------------------------------------------------

LibtiffMessageHook messageHook = nullptr;
void* messageUser = nullptr;
bool decodingRow = false;    // a warning now means a row decoded from data libtiff guessed at
bool rowTrouble = false;     // something went wrong while the current row was decoded
bool quietWarnings = false;  // a second open of a file whose directory warnings were shown
std::string openPath;        // the file libtiff is reading, which it often gives as the module

void deliver(bool error, const char* module, const char* format, va_list args) {
  if (decodingRow) {
    rowTrouble = true;
    error = true;
  } else if (!error && quietWarnings) {
    return;
  }
  char text[400];
  std::vsnprintf(text, sizeof text, format, args);
  // the caller names the file already; libtiff's module is kept when it is a function's name
  const bool named = module != nullptr && module[0] != '\0' && openPath != module;
  std::string line = named ? std::string(module) + ": " + text : text;
  imageLibraryMessage(error, (error ? "libtiff: " : "libtiff warning: ") + line);
}

void onError(const char* module, const char* format, va_list args) { deliver(true, module, format, args); }
void onWarning(const char* module, const char* format, va_list args) { deliver(false, module, format, args); }

// The file under a TIFF handle: read through its stream, and mapped, so
// that libtiff decodes a strip in place instead of reading all of it into
// a buffer first (a one-strip compressed page would be its whole size).
// The pass gives the mapped pages back every few rows.
struct Source {
  std::FILE* file = nullptr;
  FileMapping mapping;
};

tmsize_t readSource(thandle_t handle, void* buffer, tmsize_t size) {
  return tmsize_t(std::fread(buffer, 1, std::size_t(size), static_cast<Source*>(handle)->file));
}
tmsize_t writeNothing(thandle_t, void*, tmsize_t) { return 0; }
toff_t seekSource(thandle_t handle, toff_t offset, int whence) {
  std::FILE* file = static_cast<Source*>(handle)->file;
  if (std::fseek(file, long(offset), whence) != 0) return toff_t(-1);
  return toff_t(std::ftell(file));
}
int closeSource(thandle_t handle) {
  Source* source = static_cast<Source*>(handle);
  unmapFile(&source->mapping);
  if (source->file != nullptr) std::fclose(source->file);
  source->file = nullptr;
  return 0;
}
toff_t sourceSize(thandle_t handle) { return toff_t(fileSize(static_cast<Source*>(handle)->file)); }
int mapSource(thandle_t handle, void** base, toff_t* size) {
  const FileMapping& mapping = static_cast<Source*>(handle)->mapping;
  if (mapping.data == nullptr) return 0;  // libtiff reads instead
  *base = const_cast<uint8_t*>(mapping.data);
  *size = toff_t(mapping.size);
  return 1;
}
void unmapSource(thandle_t, void*, toff_t) {}  // the mapping ends with the file

TIFF* openTiff(const std::string& path, Source& source) {
  static bool installed = false;
  if (!installed) {
    TIFFSetErrorHandler(onError);
    TIFFSetWarningHandler(onWarning);
    installed = true;
  }
  openPath = path;
  source.file = openRegularFile(path, nullptr);
  if (source.file == nullptr) return nullptr;  // the callers have made sure that it opens
  mapWholeFile(source.file, &source.mapping);
  TIFF* tif = TIFFClientOpen(path.c_str(), "r", &source, readSource, writeNothing, seekSource, closeSource,
                             sourceSize, mapSource, unmapSource);
  if (tif == nullptr) closeSource(&source);
  return tif;
}

// ---- the form of the stored rows ------------------------------------------------

// How a stored row becomes a delivered one.
enum Layout : uint8_t {
  layoutCopy = 0,     // grey of 1, 4, 8 or 16 bits: delivered as stored
  layoutTwoBits = 1,  // 2-bit grey: each value v becomes the byte 85 v
  layoutPalette = 2,  // palette indices: each becomes the grey byte of its colour
  layoutColor = 3,    // RGB samples of 8 or 16 bits: one channel, or the luma
};

// Tiles whose row would need more than this are refused rather than held:
// 256 MiB is a tile length of 1024 on a row of 32759 pixels of 64 bits.
constexpr uint64_t maxTileRowBytes = 256ull << 20;

struct Form {
  uint32_t width = 0, height = 0;
  uint16_t bits = 1, samples = 1, photometric = 1, planar = PLANARCONFIG_CONTIG;
  uint16_t compression = COMPRESSION_NONE, sampleFormat = SAMPLEFORMAT_UINT;
  bool tiled = false;
  uint32_t tileWidth = 0, tileLength = 0;
  uint64_t scanlineBytes = 0;  // one decoded row as stored (a tile row's first bytes for tiles)
  uint64_t tileRowBytes = 0;   // one row of one tile
  Layout layout = layoutCopy;
  uint8_t deliveredBits = 8;
  uint16_t deliveredPhotometric = 1;
  std::array<uint8_t, 256> palette{};  // grey byte of each palette index
  std::string departures, refusal;
};

// Tiles may pass the image's edge by this many pixels (or up to twice its
// size) before they are refused.
constexpr uint64_t tileSlack = 1024;

// The rows of a tile that are held: those within the image. A tile longer
// than the image is decoded only down to the image's last row.
uint32_t heldTileRows(const Form& form) { return std::min(form.tileLength, form.height); }

void addTo(std::string& list, const std::string& item) {
  if (!list.empty()) list += ", ";
  list += item;
}

std::string compressionName(uint16_t compression) {
  const TIFFCodec* codec = TIFFFindCODEC(compression);
  if (codec != nullptr && codec->name != nullptr) return codec->name;
  return "compression " + std::to_string(compression);
}

// A palette's entries as the grey bytes of its indices: the 16-bit colour
// values scaled to 8 bits by truncation, as libtiff's own RGBA reading
// scales them. A palette whose red, green and blue agree in every entry is
// a grey scale; any other is read by channel (false without one, or
// without a colour map).
bool readPalette(TIFF* tif, ColorChannel channel, Form& form, bool* grey) {
  uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue)) return false;
  const uint32_t entries = 1u << form.bits;
  *grey = true;
  for (uint32_t k = 0; k < entries; ++k)
    if (red[k] != green[k] || red[k] != blue[k]) *grey = false;
  if (!*grey && channel == channelNone) return false;
  auto eight = [](uint16_t v) { return uint32_t(v) * 255 / 65535; };
  for (uint32_t k = 0; k < entries; ++k)
    form.palette[k] = uint8_t(*grey ? eight(red[k]) : channelValue(channel, eight(red[k]), eight(green[k]), eight(blue[k])));
  return true;
}

void chooseLayout(TIFF* tif, ColorChannel channel, Form& form) {
  if (form.sampleFormat == SAMPLEFORMAT_IEEEFP) {
    form.refusal = "float samples";
  } else if (form.sampleFormat != SAMPLEFORMAT_UINT) {
    form.refusal = form.sampleFormat == SAMPLEFORMAT_INT ? "signed samples"
                                                         : "sample format " + std::to_string(form.sampleFormat);
  } else if (form.photometric == PHOTOMETRIC_MINISWHITE || form.photometric == PHOTOMETRIC_MINISBLACK) {
    if (form.samples != 1) {
      form.refusal = std::to_string(form.samples) + " samples per grey pixel";
    } else if (form.bits == 1 || form.bits == 4 || form.bits == 8 || form.bits == 16) {
      form.layout = layoutCopy;
      form.deliveredBits = uint8_t(form.bits);
      form.deliveredPhotometric = form.photometric;
      if (form.bits == 16) addTo(form.departures, "16 bits per sample");
    } else if (form.bits == 2) {
      form.layout = layoutTwoBits;
      form.deliveredPhotometric = form.photometric;
      addTo(form.departures, "2 bits per sample");
    } else {
      form.refusal = std::to_string(form.bits) + " bits per sample";
    }
  } else if (form.photometric == PHOTOMETRIC_PALETTE) {
    if (form.samples != 1 || form.bits > 8) {
      form.refusal = "a palette of " + std::to_string(form.bits) + "-bit indices";
    } else if (bool grey = true; !readPalette(tif, channel, form, &grey)) {
      form.refusal = channel == channelNone ? colourRefusal : "a palette without its colour map";
    } else {
      form.layout = layoutPalette;
      addTo(form.departures, grey ? "a grey palette" : "a colour palette, " + colourReading(channel));
    }
  } else if (form.photometric == PHOTOMETRIC_RGB ||
             (form.photometric == PHOTOMETRIC_YCBCR && form.compression == COMPRESSION_JPEG)) {
    if (channel == channelNone) {
      form.refusal = colourRefusal;
    } else if (form.samples < 3 || (form.bits != 8 && form.bits != 16)) {
      form.refusal = "colour of " + std::to_string(form.samples) + " samples of " + std::to_string(form.bits) + " bits";
    } else if (form.planar != PLANARCONFIG_CONTIG && form.tiled) {
      form.refusal = "colour in separate planes of tiles";
    } else {
      if (form.planar != PLANARCONFIG_CONTIG) addTo(form.departures, "a plane per colour sample");
      form.layout = layoutColor;
      form.deliveredBits = uint8_t(form.bits);
      addTo(form.departures, colourReading(channel));
    }
  } else if (form.photometric == PHOTOMETRIC_YCBCR && form.compression == COMPRESSION_OJPEG) {
    // libtiff delivers it as subsampled YCbCr, a pair of rows at a time
    form.refusal = "YCbCr in old-style JPEG compression, which libtiff does not convert to RGB";
  } else {
    form.refusal = "photometric interpretation " + std::to_string(form.photometric);
  }
  if (form.layout == layoutTwoBits || form.layout == layoutPalette) form.deliveredBits = 8;
}

// What libtiff finds in the current directory, and how its rows would be
// delivered; form.refusal says why they cannot be.
void inspect(TIFF* tif, ColorChannel channel, Form& form) {
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &form.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &form.height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &form.bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &form.samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &form.planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &form.compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &form.sampleFormat);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &form.photometric)) form.photometric = PHOTOMETRIC_MINISBLACK;
  form.tiled = TIFFIsTiled(tif) != 0;

  if (form.compression != COMPRESSION_NONE) addTo(form.departures, compressionName(form.compression) + " compression");
  if (form.tiled) {
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &form.tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &form.tileLength);
    addTo(form.departures, "tiles of " + std::to_string(form.tileWidth) + " x " + std::to_string(form.tileLength));
  }
  if (form.planar != PLANARCONFIG_CONTIG && form.samples == 1) addTo(form.departures, "a plane per sample");
  if (TIFFIsBigTIFF(tif)) addTo(form.departures, "BigTIFF");

  if (form.compression != COMPRESSION_NONE && !TIFFIsCODECConfigured(form.compression)) {
    form.refusal = compressionName(form.compression) + " compression, which libtiff here cannot decode";
    return;
  }
  // JPEG-compressed YCbCr comes out of the codec as RGB
  if (form.photometric == PHOTOMETRIC_YCBCR && form.compression == COMPRESSION_JPEG)
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  chooseLayout(tif, channel, form);
  if (!form.refusal.empty()) return;
  if (form.width == 0 || form.height == 0) {
    form.refusal = "an empty image";
    return;
  }
  if (form.tiled) {
    form.tileRowBytes = TIFFTileRowSize64(tif);
    // a tile beyond twice the image's size (and 1024 pixels) is no tiling an
    // encoder chooses, but a declared size that would cost memory for
    // pixels the image does not have
    const uint64_t widest = std::max<uint64_t>(tileSlack, 2ull * form.width);
    const uint64_t longest = std::max<uint64_t>(tileSlack, 2ull * form.height);
    if (form.tileWidth > widest || form.tileLength > longest) {
      form.refusal = "tiles of " + std::to_string(form.tileWidth) + " x " + std::to_string(form.tileLength) +
                     " pixels, far larger than the image";
      return;
    }
    const uint64_t across = (uint64_t(form.width) + form.tileWidth - 1) / (form.tileWidth ? form.tileWidth : 1);
    if (form.tileWidth == 0 || form.tileLength == 0 || form.tileRowBytes == 0 ||
        across * form.tileRowBytes * heldTileRows(form) > maxTileRowBytes ||
        form.tileRowBytes * heldTileRows(form) > maxTileRowBytes) {
      form.refusal = "tiles too large to hold a row of them";
      return;
    }
    // the rows of neighbouring tiles join only when a tile's row fills whole bytes
    if (uint64_t(form.tileWidth) * form.bits * form.samples % 8 != 0) {
      form.refusal = "tiles " + std::to_string(form.tileWidth) + " pixels wide, which do not fill whole bytes";
      return;
    }
  }
  // the packed samples of one row, which for tiles lie at the start of a
  // row of tiles
  form.scanlineBytes = (uint64_t(form.width) * form.bits * form.samples + 7) / 8;
  if (form.scanlineBytes == 0 || form.scanlineBytes > maxTileRowBytes) form.refusal = "rows too long";
}

uint32_t deliveredRowBytes(const Form& form) {
  return uint32_t((uint64_t(form.width) * form.deliveredBits + 7) / 8);
}

// The resolution libtiff finds, settled by the header reader's rules.
void settleResolution(TIFF* tif, ImageInfo& image) {
  float x = 0, y = 0;
  uint16_t unit = RESUNIT_NONE;
  bool haveX = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) != 0;
  bool haveY = TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y) != 0;
  TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  image.resolutionUnit = unit == RESUNIT_INCH ? "inch" : unit == RESUNIT_CENTIMETER ? "cm" : "pixel";
  image.xResolution = x;
  image.yResolution = y;
  settleResolutionUnit(image, haveX && haveY);
}

// ---- the pass -------------------------------------------------------------------

// Rows decoded between two releases of the mapped pages: a few pages of
// compressed data stay resident, whatever the strip's size.
constexpr uint32_t rowsBetweenReleases = 32;

struct Pass {
  TIFF* tif = nullptr;
  Source source;
  Form form;
  uint32_t nextRow = 0;
  uint8_t* rows = nullptr;  // a decoded scanline, or a row of tiles
  std::size_t rowsBytes = 0;
  uint8_t* tile = nullptr;  // one decoded tile
  std::size_t tileBytes = 0;
  uint64_t rowStride = 0;          // bytes of one image row in a row of tiles
  uint32_t loadedTileRow = UINT32_MAX;  // the row of tiles in rows; none yet
  // colour in a plane per sample: the current strip of each of the three
  // colour planes, whose rows are interleaved into rows
  uint8_t* planes = nullptr;
  std::size_t planeBytes = 0;  // one plane's strip
  uint32_t rowsPerStrip = 0;
  uint32_t loadedStrip = UINT32_MAX;
};

Pass pass;

bool loadTileRow(uint32_t tileRow) {
  const Form& f = pass.form;
  const uint32_t across = (f.width + f.tileWidth - 1) / f.tileWidth;
  // only the tile's rows within the image are decoded and held
  const uint32_t rows = std::min(f.tileLength, f.height - tileRow * f.tileLength);
  for (uint32_t column = 0; column < across; ++column) {
    uint32_t index = TIFFComputeTile(pass.tif, column * f.tileWidth, tileRow * f.tileLength, 0, 0);
    if (TIFFReadEncodedTile(pass.tif, index, pass.tile, tmsize_t(rows * f.tileRowBytes)) < 0 || rowTrouble)
      return false;
    for (uint32_t r = 0; r < rows; ++r)
      std::memcpy(pass.rows + r * pass.rowStride + column * f.tileRowBytes, pass.tile + r * f.tileRowBytes,
                  std::size_t(f.tileRowBytes));
  }
  pass.loadedTileRow = tileRow;
  return true;
}

// Colour in separate planes: the row's samples of the three planes,
// interleaved into pass.rows as a contiguous row would hold them. false:
// a strip cannot be decoded.
bool interleavePlanes(uint32_t r) {
  const Form& f = pass.form;
  const uint32_t strip = r / pass.rowsPerStrip;
  if (strip != pass.loadedStrip) {
    pass.loadedStrip = UINT32_MAX;
    for (uint16_t plane = 0; plane < 3; ++plane)
      if (TIFFReadEncodedStrip(pass.tif, TIFFComputeStrip(pass.tif, r, plane), pass.planes + plane * pass.planeBytes,
                               tmsize_t(pass.planeBytes)) < 0 || rowTrouble)
        return false;
    pass.loadedStrip = strip;
  }
  const uint32_t bytes = f.bits / 8;
  const uint64_t planeRow = uint64_t(f.width) * bytes;
  const uint8_t* from = pass.planes + (r % pass.rowsPerStrip) * planeRow;
  for (uint16_t plane = 0; plane < 3; ++plane)
    for (uint32_t j = 0; j < f.width; ++j)
      std::memcpy(pass.rows + (uint64_t(j) * f.samples + plane) * bytes, from + plane * pass.planeBytes + j * bytes,
                  bytes);
  return true;
}

// Turns one stored row (packed samples) into a delivered one.
void convertRow(const uint8_t* stored, uint8_t* row) {
  const Form& f = pass.form;
  switch (f.layout) {
    case layoutCopy:
      if (stored != row) std::memcpy(row, stored, deliveredRowBytes(f));
      break;
    case layoutTwoBits:
      for (uint32_t j = 0; j < f.width; ++j) row[j] = uint8_t(85 * ((stored[j / 4] >> (6 - 2 * (j % 4))) & 3));
      break;
    case layoutPalette: {
      // indices of any width from 1 to 8 bits, packed from the high bit and
      // free to cross a byte (3, 5, 6 and 7 bits do); the row's last byte
      // has no successor, so only the bytes of the row are read
      const uint32_t bits = f.bits, mask = (1u << bits) - 1;
      const uint64_t lastByte = f.scanlineBytes - 1;
      for (uint32_t j = 0; j < f.width; ++j) {
        const uint64_t bit = uint64_t(j) * bits;
        const uint64_t at = bit / 8;
        const uint32_t pair = uint32_t(stored[at]) << 8 | (at < lastByte ? stored[at + 1] : 0u);
        row[j] = f.palette[(pair >> (16 - bits - bit % 8)) & mask];
      }
      break;
    }
    case layoutColor: {
      const uint32_t n = f.samples;
      const ColorChannel channel = app.colorChannel;
      auto pick = [channel](uint32_t r, uint32_t g, uint32_t b) { return channelValue(channel, r, g, b); };
      if (f.bits == 8) {
        for (uint32_t j = 0; j < f.width; ++j) {
          const uint8_t* p = stored + uint64_t(j) * n;
          row[j] = uint8_t(pick(p[0], p[1], p[2]));
        }
      } else {
        for (uint32_t j = 0; j < f.width; ++j) {
          uint16_t p[3];
          std::memcpy(p, stored + uint64_t(j) * n * 2, sizeof p);
          uint16_t v = uint16_t(pick(p[0], p[1], p[2]));
          std::memcpy(row + uint64_t(j) * 2, &v, 2);
        }
      }
      break;
    }
  }
}

}  // namespace

void imageLibraryMessage(bool error, const std::string& line) {
  std::string text = line;
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  if (messageHook != nullptr)
    messageHook(error, text, messageUser);
  else
    std::fprintf(stderr, "filum: %s\n", text.c_str());
}

void setLibtiffMessageHook(LibtiffMessageHook hook, void* user) {
  messageHook = hook;
  messageUser = user;
}

bool isBigTiff(const std::string& path) {
  std::FILE* file = openRegularFile(path, nullptr);
  if (file == nullptr) return false;
  uint8_t head[4] = {};
  bool read = std::fread(head, 1, 4, file) == 4;
  std::fclose(file);
  if (!read) return false;
  return (head[0] == 'I' && head[1] == 'I' && head[2] == 43 && head[3] == 0) ||
         (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 43);
}

void describeWithLibtiff(const std::string& path, ColorChannel channel, LibtiffView* view) {
  *view = LibtiffView();
  static Source source;
  TIFF* tif = openTiff(path, source);
  if (tif == nullptr) return;  // libtiff has said why
  view->opened = true;
  Form form;
  inspect(tif, channel, form);
  view->departures = form.departures;
  view->refusal = form.refusal;
  uint32_t subfile = 0;
  // a page of a document (bit 2) is an image of its own; a reduced copy (1) or a mask (4) is not
  view->secondarySubfile = TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &subfile) &&
                           (subfile & (FILETYPE_REDUCEDIMAGE | FILETYPE_MASK)) != 0;

  ImageInfo& image = view->decoded;
  image.isTiff = true;
  image.bigEndian = TIFFIsBigEndian(tif) != 0;
  image.width = form.width;
  image.height = form.height;
  image.bitsPerSample = form.deliveredBits;
  image.photometric = form.deliveredPhotometric;
  image.bytesPerRow = deliveredRowBytes(form);
  image.colorMode = colorBW;
  // where the first rows lie, for the record (the rows are found by libtiff)
  uint64_t* offsets = nullptr;
  if (TIFFGetField(tif, form.tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) && offsets != nullptr)
    image.headerBytes = offsets[0] > UINT32_MAX ? UINT32_MAX : uint32_t(offsets[0]);
  settleResolution(tif, image);
  image.reader = readerLibtiff;
  image.readerReason = form.departures;
  TIFFClose(tif);
}

bool beginLibtiffPass() {
  endLibtiffPass();
  quietWarnings = true;  // the directory's warnings were shown when it was described
  pass.tif = openTiff(app.imageFileName, pass.source);
  quietWarnings = false;
  if (pass.tif == nullptr) return false;
  Form& f = pass.form;
  f = Form();
  inspect(pass.tif, app.colorChannel, f);
  // the file must still be the image described, and its rows fit the row bytes
  const ImageInfo& image = app.image;
  if (!f.refusal.empty() || f.width != image.width || f.deliveredBits != image.bitsPerSample ||
      deliveredRowBytes(f) != image.bytesPerRow) {
    endLibtiffPass();
    return false;
  }
  if (f.tiled) {
    pass.rowStride = (uint64_t(f.width) + f.tileWidth - 1) / f.tileWidth * f.tileRowBytes;
    pass.rowsBytes = std::size_t(pass.rowStride * heldTileRows(f));
    pass.tileBytes = std::size_t(f.tileRowBytes * heldTileRows(f));
    pass.tile = static_cast<uint8_t*>(heapAllocate(pass.tileBytes));
  } else if (f.layout == layoutColor && f.planar != PLANARCONFIG_CONTIG) {
    TIFFGetFieldDefaulted(pass.tif, TIFFTAG_ROWSPERSTRIP, &pass.rowsPerStrip);
    pass.rowsPerStrip = std::max<uint32_t>(1, std::min(pass.rowsPerStrip, f.height));
    const uint64_t planeBytes = uint64_t(pass.rowsPerStrip) * f.width * (f.bits / 8);
    if (3 * planeBytes > maxTileRowBytes) {
      endLibtiffPass();
      return false;
    }
    pass.planeBytes = std::size_t(planeBytes);
    pass.planes = static_cast<uint8_t*>(heapAllocate(3 * pass.planeBytes));
    pass.rowsBytes = std::size_t(f.scanlineBytes);
  } else if (f.layout != layoutCopy) {
    pass.rowsBytes = std::size_t(TIFFScanlineSize64(pass.tif));
  }
  if (pass.rowsBytes > 0) pass.rows = static_cast<uint8_t*>(heapAllocate(pass.rowsBytes));
  if ((f.tiled && pass.tile == nullptr) || (pass.rowsBytes > 0 && pass.rows == nullptr) ||
      (pass.planeBytes > 0 && pass.planes == nullptr)) {
    endLibtiffPass();
    return false;
  }
  return true;
}

bool readLibtiffRow(uint8_t* row) {
  if (pass.tif == nullptr || pass.nextRow >= pass.form.height) return false;
  const Form& f = pass.form;
  const uint32_t r = pass.nextRow;
  rowTrouble = false;
  decodingRow = true;
  const uint8_t* stored = nullptr;
  if (f.tiled) {
    if (r / f.tileLength != pass.loadedTileRow && !loadTileRow(r / f.tileLength)) {
      // the row of tiles is not to be trusted; the next call tries it again
      pass.loadedTileRow = UINT32_MAX;
      decodingRow = false;
      return false;
    }
    stored = pass.rows + uint64_t(r % f.tileLength) * pass.rowStride;
  } else if (pass.planes != nullptr) {
    if (!interleavePlanes(r)) rowTrouble = true;
    stored = pass.rows;
  } else {
    uint8_t* target = pass.rows != nullptr ? pass.rows : row;
    if (TIFFReadScanline(pass.tif, target, r, 0) < 0) rowTrouble = true;
    stored = target;
  }
  decodingRow = false;
  if (rowTrouble) return false;
  convertRow(stored, row);
  ++pass.nextRow;
  if (pass.nextRow % rowsBetweenReleases == 0) releaseMappedPages(pass.source.mapping);
  return true;
}

void endLibtiffPass() {
  if (pass.tif != nullptr) TIFFClose(pass.tif);
  heapRelease(pass.rows);
  heapRelease(pass.tile);
  heapRelease(pass.planes);
  pass = Pass();
}
