/*
 * Encodes a picture as PNG onto a stream the caller has opened, pulling each row through the
 * picture's callback into one reused buffer. Bytes leave libpng through the write and flush
 * callbacks here, which note the system's error before handing control to libpng's error path.
 * That path ends in a long jump back to writePng, where the libpng structures are freed and the
 * error text is chosen. The failure record is shared by all of these through libpng's error
 * pointer, so it has to outlive the whole encoding.
 */
#include "platform/screen/pngwriter.h"

#include <cerrno>
#include <csetjmp>
#include <cstring>

#include <png.h>

namespace {

// libpng reports errors by a long jump out of its calls; the frame that
// sets the jump holds nothing that needs destroying but what it declared
// before it.
struct PngFailure {
  std::jmp_buf jump;
  // Stays 0 unless a callback saw the stream fail; otherwise message holds libpng's own text.
  int systemError = 0;
  char message[200] = {0};
};

void pngError(png_structp png, png_const_charp text) {
  PngFailure* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", text);
  // libpng requires that an error handler does not return, so the jump is the only way out.
  std::longjmp(failure->jump, 1);
}

// Warnings are dropped: the picture is still written and nothing reaches standard error.
void pngWarning(png_structp, png_const_charp) {}

void pngWrite(png_structp png, png_bytep data, png_size_t length) {
  std::FILE* file = static_cast<std::FILE*>(png_get_io_ptr(png));
  errno = 0;
  if (std::fwrite(data, 1, length, file) != length) {
    PngFailure* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    // errno was cleared before the call, so a nonzero value belongs to this write; EIO stands in
    // when the library set none.
    failure->systemError = errno ? errno : EIO;
    png_error(png, "write failed");
  }
}

void pngFlush(png_structp png) {
  std::FILE* file = static_cast<std::FILE*>(png_get_io_ptr(png));
  errno = 0;
  if (std::fflush(file) != 0) {
    PngFailure* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    failure->systemError = errno ? errno : EIO;
    png_error(png, "write failed");
  }
}

// The header chunks: the size and colour type, the palette, the texts.
void writeHead(png_structp png, png_infop info, const PngPicture& p, png_text* text) {
  if (p.fast) {
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  }
  png_set_IHDR(png, info, p.width, p.height, 8, p.palette != nullptr ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (p.palette != nullptr) {
    png_color colours[256];
    // Entry i takes three consecutive bytes: entry 2 reads bytes 6, 7 and 8.
    for (int i = 0; i < 256; ++i) colours[i] = png_color{p.palette[3 * i], p.palette[3 * i + 1], p.palette[3 * i + 2]};
    png_set_PLTE(png, info, colours, 256);
  }
  for (std::size_t i = 0; i < p.text.size(); ++i) {
    text[i].compression = PNG_TEXT_COMPRESSION_NONE;
    // The casts only satisfy png_text's non-const members.
    text[i].key = const_cast<char*>(p.text[i].first);
    text[i].text = const_cast<char*>(p.text[i].second);
  }
  if (!p.text.empty()) png_set_text(png, info, text, int(p.text.size()));
  png_write_info(png, info);
}

}  // namespace

bool writePng(std::FILE* file, const PngPicture& p, std::string* error) {
  PngFailure failure;
  std::vector<uint8_t> row(std::size_t(p.width) * (p.palette != nullptr ? 1 : 3));
  std::vector<png_text> text(p.text.size());
  if (!text.empty()) std::memset(text.data(), 0, text.size() * sizeof(png_text));  // data() is null when empty
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, pngError, pngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // Covers a failure of either structure; the destroy call accepts a null png.
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    *error = "out of memory";
    return false;
  }
  // Returns 0 when the jump is set and nonzero after pngError. It must precede the first call
  // below that can fail, and row and text are declared above it so that they are destroyed
  // normally on this return.
  if (setjmp(failure.jump) != 0) {
    png_destroy_write_struct(&png, &info);
    *error = failure.systemError != 0 ? std::strerror(failure.systemError)
             : failure.message[0] != 0 ? failure.message
                                       : "out of memory";
    return false;
  }
  png_set_write_fn(png, file, pngWrite, pngFlush);
  writeHead(png, info, p, text.data());
  for (uint32_t y = 0; y < p.height; ++y) {
    p.row(p.user, y, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}
