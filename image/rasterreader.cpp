#include "image/rasterreader.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "core/names.h"
#include "platform/os/system.h"

namespace {

// ---- what is read, and how it becomes grey ---------------------------------------

// How a decoded row of samples becomes a delivered grey row.
enum RasterLayout : uint8_t {
  rasterGrey = 0,    // one sample a pixel, delivered as decoded
  rasterColour = 1,  // three (or four) samples a pixel: a channel or the luma
  rasterPaletteGrey = 2,  // a grey palette expanded to RGB: its red sample
};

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
};


// ---- PNG -----------------------------------------------------------------------------

void pngWarning(png_structp, png_const_charp) {}  // a warning is no reason to stop; an error is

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

// Reads the header and sets the transformations; every value here is plain
// data, as an error jumps back out of libpng. false: damaged.
bool setUpPng(PngState& s, ColorChannel channel, RasterForm& f) {
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, pngWarning);
  if (s.png == nullptr) return false;
  s.info = png_create_info_struct(s.png);
  if (s.info == nullptr) return false;
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_init_io(s.png, s.file);
  png_set_user_limits(s.png, 0x7fffffff, 0x7fffffff);
  png_read_info(s.png, s.info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(s.png, s.info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
  f.width = width;
  f.height = height;
  f.bits = depth == 16 ? 16 : 8;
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
  if (colour & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(s.png);
  if (depth == 16) png_set_swap(s.png);  // the machine's byte order, as the libtiff path delivers 16 bits
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) {
    if (depth < 8) png_set_expand_gray_1_2_4_to_8(s.png);
    f.layout = rasterGrey;
    f.samples = 1;
  } else if (colour == PNG_COLOR_TYPE_PALETTE) {
    png_colorp palette = nullptr;
    int entries = 0;
    png_get_PLTE(s.png, s.info, &palette, &entries);
    bool grey = true;
    for (int k = 0; k < entries; ++k)
      if (palette[k].red != palette[k].green || palette[k].red != palette[k].blue) grey = false;
    png_set_palette_to_rgb(s.png);
    f.bits = 8;
    f.samples = 3;
    if (grey) {
      f.layout = rasterPaletteGrey;
    } else if (channel == channelNone) {
      f.refusal = colourRefusal;
    } else {
      f.layout = rasterColour;
    }
  } else {
    f.samples = 3;
    f.layout = rasterColour;
    if (channel == channelNone) f.refusal = colourRefusal;
  }
  png_read_update_info(s.png, s.info);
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
};

void jpegFailed(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

void jpegMessage(j_common_ptr info, int level) {
  if (level < 0) reinterpret_cast<JpegError*>(info->err)->warned = true;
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
  if (setjmp(s.error.jump)) return false;
  jpeg_create_decompress(&s.info);
  s.created = true;
  jpeg_stdio_src(&s.info, s.file);
  jpeg_read_header(&s.info, TRUE);
  f.width = s.info.image_width;
  f.height = s.info.image_height;
  f.bits = 8;
  if (s.info.saw_JFIF_marker && s.info.X_density > 0 && s.info.Y_density > 0 &&
      (s.info.density_unit == 1 || s.info.density_unit == 2)) {
    const double perCm = s.info.density_unit == 1 ? 1 / 2.54 : 1.0;  // 1: per inch, 2: per cm
    f.xPerCm = s.info.X_density * perCm;
    f.yPerCm = s.info.Y_density * perCm;
  }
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
  ColorChannel channel = channelNone;  // how colour becomes grey
};

RasterPass pass;

// Opens path and reads its header for kind. false: it cannot be opened or
// is damaged before its rows.
bool openRaster(const std::string& path, RasterKind kind, ColorChannel channel, RasterForm& f) {
  f = RasterForm();
  f.kind = kind;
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

}  // namespace

RasterKind rasterKindOf(const std::string& path) {
  std::FILE* file = openRegularFile(path, nullptr);
  if (file == nullptr) return rasterNone;
  uint8_t head[8] = {};
  const std::size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  static const uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (got == 8 && std::memcmp(head, pngSignature, 8) == 0) return rasterPng;
  if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return rasterJpeg;
  return rasterNone;
}

void describeRaster(const std::string& path, RasterKind kind, ColorChannel channel, ImageInfo& image,
                    bool* imageOk) {
  endRasterPass();
  RasterForm f;
  const bool read = openRaster(path, kind, channel, f);
  closeRaster();
  image = ImageInfo();
  image.isTiff = true;  // an image the readers know
  image.reader = readerRaster;
  image.readerReason = kind == rasterPng ? "PNG" : "JPEG";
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
  if (f.layout == rasterColour && *f.refusal == '\0') image.readerReason += ", " + colourReading(channel);
  // a file damaged before its rows is still an image the readers know,
  // whose rows cannot be read
  *imageOk = true;
  image.undecodable = read ? std::string(f.refusal) : "a damaged " + image.readerReason;
}

bool beginRasterPass(const std::string& path, ColorChannel channel, const ImageInfo& image) {
  endRasterPass();
  const RasterKind kind = rasterKindOf(path);
  RasterForm& f = pass.form;
  pass.channel = channel;
  if (kind == rasterNone || !openRaster(path, kind, channel, f) || *f.refusal != '\0' ||
      f.width != image.width || f.height != image.height || f.bits != image.bitsPerSample) {
    endRasterPass();
    return false;
  }
  if (kind == rasterJpeg && !startJpeg(pass.jpeg)) {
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
  if (!read) {
    pass.failed = true;
    return false;
  }
  if (f.layout == rasterPaletteGrey) {
    for (uint32_t j = 0; j < f.width; ++j) row[j] = pass.samples[std::size_t(j) * 3];
  } else if (f.layout == rasterColour && f.bits == 8) {
    for (uint32_t j = 0; j < f.width; ++j) {
      const uint8_t* p = &pass.samples[std::size_t(j) * 3];
      row[j] = uint8_t(channelValue(pass.channel, p[0], p[1], p[2]));
    }
  } else if (f.layout == rasterColour) {
    for (uint32_t j = 0; j < f.width; ++j) {
      uint16_t p[3];
      std::memcpy(p, &pass.samples[std::size_t(j) * 6], sizeof p);
      const uint16_t v = uint16_t(channelValue(pass.channel, p[0], p[1], p[2]));
      std::memcpy(row + std::size_t(j) * 2, &v, 2);
    }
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
