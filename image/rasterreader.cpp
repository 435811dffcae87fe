#include "image/rasterreader.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "core/names.h"
#include "image/libtiffreader.h"
#include "platform/os/system.h"

namespace {

// ---- what is read, and how it becomes grey ---------------------------------------

// How a decoded row of samples becomes a delivered grey row.
enum RasterLayout : uint8_t {
  rasterGrey = 0,    // one sample a pixel, delivered as decoded
  rasterColour = 1,  // three (or four) samples a pixel: a channel or the luma
  rasterPalette = 2, // one palette index a pixel (a byte each): the grey of its entry
};

// The largest chunk libpng holds (a text, a profile, a palette of
// suggestions) and how many ancillary chunks it keeps: a chunk that says it
// is larger is skipped, or the file refused, before it is allocated.
constexpr png_alloc_size_t pngChunkBytes = 8u << 20;
constexpr png_uint_32 pngChunkCount = 1000;

// What a library last said (its error, or the warning that failed a row),
// in a buffer of its own: the decoders jump out of the functions that
// would build a string.
struct LibraryMessage {
  char text[240] = "";
  bool cut = false;  // the file ended before the decoder had what it needed
};
LibraryMessage lastMessage;

void keepMessage(const char* library, const char* text) {
  std::snprintf(lastMessage.text, sizeof lastMessage.text, "%s: %s", library, text);
}

// Warnings of the header are shown once, when the file is described, not
// again when a pass opens it.
bool quietHeader = false;

struct RasterForm {
  RasterKind kind = rasterNone;
  uint32_t width = 0, height = 0;
  uint8_t bits = 8;       // of the delivered samples: 8 or 16
  uint8_t samples = 1;    // a decoded pixel's samples
  RasterLayout layout = rasterGrey;
  double xPerCm = 0, yPerCm = 0;  // 0: no resolution
  // why its rows cannot be read ('' when they can): a static text, so that
  // nothing is built where a decoder may jump out
  const char* refusal = "";
  bool damaged = false;   // the decoder failed before the rows
  // the file's own form, for the record: its samples, their bits and what they are
  uint8_t storedSamples = 1, storedBits = 8;
  const char* storedForm = "grey";
  bool colour = false;  // read by a channel
  // palette entries: each index's grey value, and how many entries there are
  uint8_t palette[256] = {};
  uint32_t paletteEntries = 0;
};


// ---- PNG -----------------------------------------------------------------------------

// libpng's errors are kept for the caller to tell with the file's name;
// its warnings are no reason to stop and are told as they come.
[[noreturn]] void pngError(png_structp png, png_const_charp text) {
  keepMessage("libpng", text);
  std::FILE* file = static_cast<std::FILE*>(png_get_io_ptr(png));
  lastMessage.cut = file != nullptr && std::feof(file) != 0;
  png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp text) {
  if (quietHeader) return;
  char line[240];
  std::snprintf(line, sizeof line, "libpng warning: %s", text);
  imageLibraryMessage(false, line);
}

struct PngState {
  std::FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
};

void closePng(PngState& s) {
  if (s.png != nullptr) png_destroy_read_struct(&s.png, s.info != nullptr ? &s.info : nullptr, nullptr);
  if (s.file != nullptr) std::fclose(s.file);
  s = PngState();
}

// A palette's entries as grey values: the entry's grey when red, green
// and blue agree in every entry, else as channel says (refused without one).
void readPngPalette(PngState& s, ColorChannel channel, RasterForm& f) {
  png_colorp palette = nullptr;
  int entries = 0;
  png_get_PLTE(s.png, s.info, &palette, &entries);
  bool grey = true;
  for (int k = 0; k < entries; ++k)
    if (palette[k].red != palette[k].green || palette[k].red != palette[k].blue) grey = false;
  f.colour = !grey;
  f.storedForm = grey ? "a grey palette's indices" : "a colour palette's indices";
  if (!grey && channel == channelNone) f.refusal = colourRefusal;
  f.paletteEntries = uint32_t(entries);
  for (int k = 0; k < entries; ++k)
    f.palette[k] = grey ? palette[k].red
                        : uint8_t(channelValue(channel, palette[k].red, palette[k].green, palette[k].blue));
  // indices stay indices, one a byte: a transparency table is of no concern
  if (png_get_bit_depth(s.png, s.info) < 8) png_set_packing(s.png);
  f.bits = 8;
  f.layout = rasterPalette;
  f.samples = 1;
}

// Reads the header and sets the transformations; every value here is plain
// data, as an error jumps back out of libpng. false: damaged. An image
// larger than the program takes is described but not set up, so that
// nothing of its size is allocated.
bool setUpPng(PngState& s, ColorChannel channel, RasterForm& f) {
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  if (s.png == nullptr) return false;
  s.info = png_create_info_struct(s.png);
  if (s.info == nullptr) return false;
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_init_io(s.png, s.file);
  // the format's own limits: the sizes are judged below, before libpng allocates a row
  png_set_user_limits(s.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_chunk_malloc_max(s.png, pngChunkBytes);
  png_set_chunk_cache_max(s.png, pngChunkCount);
  // of the ancillary chunks only the resolution counts: the others (texts,
  // profiles, suggested palettes, which may say they are gigabytes) are
  // skipped unread
  png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  static const png_byte kept[] = {'p', 'H', 'Y', 's', '\0'};
  png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_AS_DEFAULT, kept, 1);
  png_read_info(s.png, s.info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(s.png, s.info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
  f.width = width;
  f.height = height;
  f.bits = depth == 16 ? 16 : 8;
  f.storedBits = uint8_t(depth);
  f.storedSamples = png_get_channels(s.png, s.info);
  f.storedForm = colour == PNG_COLOR_TYPE_GRAY         ? "grey"
                 : colour == PNG_COLOR_TYPE_GRAY_ALPHA ? "grey and alpha"
                 : colour == PNG_COLOR_TYPE_PALETTE    ? "a palette's indices"
                 : colour == PNG_COLOR_TYPE_RGB        ? "RGB"
                                                       : "RGB and alpha";
  png_uint_32 xRes = 0, yRes = 0;
  int unit = 0;
  if (png_get_pHYs(s.png, s.info, &xRes, &yRes, &unit) != 0 && unit == PNG_RESOLUTION_METER && xRes > 0 && yRes > 0) {
    f.xPerCm = double(xRes) / 100.0;
    f.yPerCm = double(yRes) / 100.0;
  }
  if (interlace != PNG_INTERLACE_NONE) {
    f.refusal = "an interlaced PNG, which is decoded whole (save it without interlacing)";
    return true;
  }
  if (width > maxImageWidth || height > maxImageHeight) return true;  // refused by its size
  png_set_strip_alpha(s.png);
  if (depth == 16) png_set_swap(s.png);  // the machine's byte order, as the libtiff path delivers 16 bits
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) {
    if (depth < 8) png_set_expand_gray_1_2_4_to_8(s.png);
    f.layout = rasterGrey;
    f.samples = 1;
  } else if (colour == PNG_COLOR_TYPE_PALETTE) {
    readPngPalette(s, channel, f);
  } else {
    f.samples = 3;
    f.layout = rasterColour;
    f.colour = true;
    if (channel == channelNone) f.refusal = colourRefusal;
  }
  png_read_update_info(s.png, s.info);
  // the rows libpng will write must be the rows the buffers hold
  if (png_get_channels(s.png, s.info) != f.samples || png_get_bit_depth(s.png, s.info) != f.bits ||
      png_get_rowbytes(s.png, s.info) != std::size_t(f.width) * f.samples * (f.bits / 8)) {
    keepMessage("libpng", "rows of an unexpected layout");
    return false;
  }
  return true;
}

bool readPngRow(PngState& s, uint8_t* samples) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_read_row(s.png, samples, nullptr);
  return true;
}

// ---- JPEG ------------------------------------------------------------------------------

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  bool warned = false;  // corrupt data that libjpeg papered over (a file cut short is filled with grey)
  bool inHeader = false;  // the markers before the first scan are read
};

void keepJpegMessage(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, text);
  keepMessage("libjpeg", text);
}

void jpegFailed(j_common_ptr info) {
  // a file that ended first (libjpeg warned of it) is cut short, whatever failed then
  const bool cut = reinterpret_cast<JpegError*>(info->err)->warned && lastMessage.cut;
  keepJpegMessage(info);
  lastMessage.cut = cut;
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// A warning is corrupt data that libjpeg guessed at, which fails the row;
// bytes between the header's markers that it skipped leave the data whole
// and are only told (between rows they mean that a scan's data went
// wrong). Trace messages (level 0 and above) are not told.
void jpegMessage(j_common_ptr info, int level) {
  if (level >= 0) return;
  const int code = info->err->msg_code;
  JpegError& error = *reinterpret_cast<JpegError*>(info->err);
  if (code == JWRN_EXTRANEOUS_DATA && error.inHeader) {
    if (quietHeader || error.warned) return;  // after corrupt data, skipped bytes are no news
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    char line[JMSG_LENGTH_MAX + 32];
    std::snprintf(line, sizeof line, "libjpeg warning: %s", text);
    imageLibraryMessage(false, line);
    return;
  }
  if (error.warned) return;  // the first is the one that counts
  error.warned = true;
  keepJpegMessage(info);
  lastMessage.cut = code == JWRN_JPEG_EOF;
}

struct JpegState {
  std::FILE* file = nullptr;
  jpeg_decompress_struct info;
  JpegError error;
  bool created = false, started = false;
};

void closeJpeg(JpegState& s) {
  if (s.created) jpeg_destroy_decompress(&s.info);
  if (s.file != nullptr) std::fclose(s.file);
  s.file = nullptr;
  s.created = s.started = false;
}

bool setUpJpeg(JpegState& s, ColorChannel channel, RasterForm& f) {
  s.info.err = jpeg_std_error(&s.error.manager);
  s.error.manager.error_exit = jpegFailed;
  s.error.manager.emit_message = jpegMessage;
  s.error.warned = false;
  if (setjmp(s.error.jump)) {
    // a depth this libjpeg is not built for is no damage
    if (s.created && s.info.data_precision != 0 && s.info.data_precision != BITS_IN_JSAMPLE) {
      f.width = s.info.image_width;
      f.height = s.info.image_height;
      f.refusal = s.info.data_precision == 12 ? "a 12-bit JPEG, which this libjpeg cannot decode"
                                              : "a JPEG of a sample precision this libjpeg cannot decode";
      return true;
    }
    return false;
  }
  jpeg_create_decompress(&s.info);
  s.created = true;
  jpeg_stdio_src(&s.info, s.file);
  // corrupt data in the header is a damaged file, not one to guess at
  s.error.inHeader = true;
  const int header = jpeg_read_header(&s.info, TRUE);
  s.error.inHeader = false;
  if (header != JPEG_HEADER_OK || s.error.warned) return false;
  f.width = s.info.image_width;
  f.height = s.info.image_height;
  f.bits = 8;
  if (s.info.saw_JFIF_marker && s.info.X_density > 0 && s.info.Y_density > 0 &&
      (s.info.density_unit == 1 || s.info.density_unit == 2)) {
    const double perCm = s.info.density_unit == 1 ? 1 / 2.54 : 1.0;  // 1: per inch, 2: per cm
    f.xPerCm = s.info.X_density * perCm;
    f.yPerCm = s.info.Y_density * perCm;
  }
  f.storedSamples = uint8_t(s.info.num_components);
  f.storedForm = s.info.jpeg_color_space == JCS_GRAYSCALE ? "grey"
                 : s.info.jpeg_color_space == JCS_YCbCr   ? "YCbCr"
                 : s.info.jpeg_color_space == JCS_RGB     ? "RGB"
                 : s.info.jpeg_color_space == JCS_CMYK    ? "CMYK"
                 : s.info.jpeg_color_space == JCS_YCCK    ? "YCCK"
                                                          : "samples of an unknown colour space";
  if (jpeg_has_multiple_scans(&s.info)) {
    f.refusal = "a progressive JPEG, which is decoded whole (save it as a baseline JPEG)";
    return true;
  }
  if (s.info.jpeg_color_space == JCS_GRAYSCALE) {
    s.info.out_color_space = JCS_GRAYSCALE;
    f.samples = 1;
    f.layout = rasterGrey;
  } else if (s.info.jpeg_color_space == JCS_YCbCr || s.info.jpeg_color_space == JCS_RGB) {
    s.info.out_color_space = JCS_RGB;
    f.samples = 3;
    f.layout = rasterColour;
    f.colour = true;
    if (channel == channelNone) f.refusal = colourRefusal;
  } else {
    f.refusal = "a JPEG of CMYK or another colour space";
  }
  return true;
}

bool startJpeg(JpegState& s) {
  if (setjmp(s.error.jump)) return false;
  jpeg_start_decompress(&s.info);
  s.started = true;
  return !s.error.warned;
}

bool readJpegRow(JpegState& s, uint8_t* samples) {
  if (setjmp(s.error.jump)) return false;
  JSAMPROW rows[1] = {samples};
  if (jpeg_read_scanlines(&s.info, rows, 1) != 1) return false;
  return !s.error.warned;
}

// ---- the pass ------------------------------------------------------------------------------

struct RasterPass {
  RasterForm form;
  PngState png;
  JpegState jpeg;
  std::vector<uint8_t> samples;  // one decoded row, for colour and palettes
  uint32_t nextRow = 0;
  bool failed = false;
};

RasterPass pass;

// Opens path and reads its header for kind. false: it cannot be opened or
// is damaged before its rows (lastMessage says why).
bool openRaster(const std::string& path, RasterKind kind, ColorChannel channel, RasterForm& f) {
  f = RasterForm();
  f.kind = kind;
  lastMessage = LibraryMessage();
  std::FILE* file = openRegularFile(path, nullptr);
  if (file == nullptr) return false;
  if (kind == rasterPng) {
    pass.png.file = file;
    return setUpPng(pass.png, channel, f);
  }
  pass.jpeg.file = file;
  return setUpJpeg(pass.jpeg, channel, f);
}

void closeRaster() {
  closePng(pass.png);
  closeJpeg(pass.jpeg);
}

const char* kindName(RasterKind kind) { return kind == rasterPng ? "PNG" : "JPEG"; }

// Why the pass stops early, in the library's words, with whether the file
// is cut short or damaged: one line through the image libraries' hook.
void tellFailure(RasterKind kind, const char* text, bool cut) {
  char line[320];
  if (text[0] == '\0') text = "no further row";
  std::snprintf(line, sizeof line, cut ? "a %s cut short: %s" : "a damaged %s: %s", kindName(kind), text);
  imageLibraryMessage(true, line);
}

// Turns a decoded row of samples into a delivered one. false: a palette
// index past the palette's entries.
bool deliverRow(const RasterForm& f, uint8_t* row) {
  if (f.layout == rasterPalette) {
    for (uint32_t j = 0; j < f.width; ++j) {
      const uint8_t index = pass.samples[j];
      if (index >= f.paletteEntries) {
        char text[120];
        std::snprintf(text, sizeof text, "palette index %u at pixel %u of row %u, past the palette's %u entries",
                      unsigned(index), j + 1, pass.nextRow + 1, f.paletteEntries);
        tellFailure(f.kind, text, false);
        return false;
      }
      row[j] = f.palette[index];
    }
  } else if (f.layout == rasterColour && f.bits == 8) {
    for (uint32_t j = 0; j < f.width; ++j) {
      const uint8_t* p = &pass.samples[std::size_t(j) * f.samples];
      row[j] = uint8_t(channelValue(app.colorChannel, p[0], p[1], p[2]));
    }
  } else if (f.layout == rasterColour) {
    for (uint32_t j = 0; j < f.width; ++j) {
      uint16_t p[3];
      std::memcpy(p, &pass.samples[std::size_t(j) * f.samples * 2], sizeof p);
      const uint16_t v = uint16_t(channelValue(app.colorChannel, p[0], p[1], p[2]));
      std::memcpy(row + std::size_t(j) * 2, &v, 2);
    }
  }
  return true;
}

}  // namespace

RasterKind rasterKindOf(const std::string& path) {
  std::FILE* file = openRegularFile(path, nullptr);
  if (file == nullptr) return rasterNone;
  uint8_t head[8] = {};
  const std::size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  // "\x89PNG" and then a signature that a text transfer changed: libpng
  // says what became of it
  if (got >= 4 && head[0] == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G') return rasterPng;
  if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return rasterJpeg;
  return rasterNone;
}

void describeRaster(const std::string& path, RasterKind kind, ColorChannel channel) {
  endRasterPass();
  RasterForm f;
  const bool read = openRaster(path, kind, channel, f);
  closeRaster();
  ImageInfo& image = app.image;
  image = ImageInfo();
  image.isTiff = true;  // an image the readers know
  image.reader = readerRaster;
  // what the file holds: "PNG, RGB, 3 samples of 8 bits"
  image.readerReason = kindName(kind);
  if (read)
    image.readerReason += std::string(", ") + f.storedForm + ", " + std::to_string(f.storedSamples) +
                          (f.storedSamples == 1 ? " sample of " : " samples of ") + std::to_string(f.storedBits) +
                          " bits";
  image.colorMode = colorBW;
  image.photometric = 1;  // 0 is black
  image.width = f.width;
  image.height = f.height;
  image.bitsPerSample = f.bits;
  image.bytesPerRow = uint32_t(uint64_t(f.width) * (f.bits / 8));
  if (f.xPerCm > 0 && f.yPerCm > 0) {
    image.resolutionUnit = "cm";
    image.xResolution = f.xPerCm;
    image.yResolution = f.yPerCm;
  }
  if (f.colour && *f.refusal == '\0') image.readerReason += ", " + colourReading(channel);
  // a file damaged before its rows is still an image the readers know,
  // whose rows cannot be read
  app.imageOk = true;
  if (read) {
    image.undecodable = f.refusal;
  } else {
    image.undecodable = std::string(lastMessage.cut ? "a " : "a damaged ") + kindName(kind) +
                        (lastMessage.cut ? " cut short before its rows" : "");
    if (lastMessage.text[0] != '\0') image.undecodable += std::string(" (") + lastMessage.text + ")";
  }
}

bool beginRasterPass() {
  endRasterPass();
  const ImageInfo& image = app.image;
  const RasterKind kind = rasterKindOf(app.imageFileName);
  RasterForm& f = pass.form;
  quietHeader = true;  // the header's warnings were told when it was described
  const bool opened = kind != rasterNone && openRaster(app.imageFileName, kind, app.colorChannel, f);
  quietHeader = false;
  if (!opened || *f.refusal != '\0' || f.width != image.width || f.height != image.height ||
      f.bits != image.bitsPerSample || f.width > maxImageWidth || f.height > maxImageHeight) {
    endRasterPass();
    return false;
  }
  if (kind == rasterJpeg && !startJpeg(pass.jpeg)) {
    tellFailure(kind, lastMessage.text, lastMessage.cut);
    endRasterPass();
    return false;
  }
  if (f.layout != rasterGrey) pass.samples.assign(std::size_t(f.width) * f.samples * (f.bits / 8), 0);
  return true;
}

bool readRasterRow(uint8_t* row) {
  RasterForm& f = pass.form;
  if (f.kind == rasterNone || pass.failed || pass.nextRow >= f.height) return false;
  uint8_t* target = f.layout == rasterGrey ? row : pass.samples.data();
  const bool read = f.kind == rasterPng ? readPngRow(pass.png, target) : readJpegRow(pass.jpeg, target);
  if (!read) tellFailure(f.kind, lastMessage.text, lastMessage.cut);
  if (!read || !deliverRow(f, row)) {
    pass.failed = true;
    return false;
  }
  ++pass.nextRow;
  return true;
}

void endRasterPass() {
  if (pass.jpeg.started && !pass.failed && pass.nextRow == pass.form.height && setjmp(pass.jpeg.error.jump) == 0)
    jpeg_finish_decompress(&pass.jpeg.info);
  closeRaster();
  pass.form = RasterForm();
  pass.samples.clear();
  pass.samples.shrink_to_fit();
  pass.nextRow = 0;
  pass.failed = false;
}
