/*
 * Takes an ImagePass from a file name to buffers sized for its image, and back to holding none.
 * openImageForAnalysis has a header reader fill pass.image, judges the result, and only then sizes
 * the line window from width and the row buffer from bytesPerRow, so both must be final by then. A
 * refusal only reports its result; the freeing is left to closeImageForAnalysis, which the
 * destructor also runs.
 */
#include "image/imagepass.h"

#include "image/linereader.h"
#include "image/readerchoice.h"
#include "image/tiffheader.h"
#include "platform/os/system.h"

ImagePass::~ImagePass() {
  closeImageForAnalysis(*this);
  if (analysis != nullptr && releaseAnalysis != nullptr) releaseAnalysis(analysis);
}

ImagePass& currentImage() {
  static ImagePass pass;
  return pass;
}

// Both resolutions must be non-zero, as they are divisors: 300 pixels per inch gives 0.5 / 300,
// about 0.00167 inch.
void setScaleFromResolution(ImagePass& pass) {
  pass.halfPixelWidth = 0.5 / pass.image.xResolution;
  pass.halfPixelHeight = 0.5 / pass.image.yResolution;
}

bool allocateImageBuffers(ImagePass& pass, int* stopCode) {
  // Buffers of an earlier size go first, so a second call after a size change leaks nothing and
  // every slot starts as nullptr.
  releaseImageBuffers(pass);
  // sizes in 64 bits: (width + 10) x 2 bytes cannot overflow for any 32-bit width
  uint64_t values = uint64_t(pass.image.width) + lineBufferMargin;
  for (int slot = 1; slot <= 6; ++slot) {
    void* block = heapAllocate(static_cast<std::size_t>(values * sizeof(uint16_t)));
    if (block == nullptr) {
      // Frees the slots already filled; the later ones are still nullptr.
      releaseImageBuffers(pass);
      if (stopCode) *stopCode = 2;
      return false;
    }
    pass.lineWindow[slot] = static_cast<uint16_t*>(block);
  }
  // rowBytes gets a little slack so that a reader may work in whole words
  void* row = heapAllocate(static_cast<std::size_t>(pass.image.bytesPerRow) + 8);
  if (row == nullptr) {
    releaseImageBuffers(pass);
    if (stopCode) *stopCode = 0;
    return false;
  }
  pass.rowBytes = static_cast<uint8_t*>(row);
  // The 8 spare bytes are not counted here.
  pass.rowBytesSize = pass.image.bytesPerRow;
  return true;
}

void releaseImageBuffers(ImagePass& pass) {
  for (int slot = 1; slot <= 6; ++slot) {
    heapRelease(pass.lineWindow[slot]);
    pass.lineWindow[slot] = nullptr;
  }
  heapRelease(pass.rowBytes);
  pass.rowBytes = nullptr;
  pass.rowBytesSize = 0;
}

// What keeps the rows from being read as they stand, '' when nothing does.
static std::string undecodableRows(const ImageInfo& image) {
  if (!image.undecodable.empty()) return image.undecodable;
  if (image.reader != readerOwn) return "";  // libtiff, libpng and libjpeg decode what they were chosen for
  // Tested before the depth, since 8-bit palette indices would otherwise pass as grey bytes.
  if (image.colorMode == colorPalette) return "palette colour";
  const uint8_t bits = image.bitsPerSample;
  if (bits != 1 && bits != 4 && bits != 8) return std::to_string(bits) + " bits per sample";
  return "";
}

ImageOpening openImageForAnalysis(ImagePass& pass, const ImageOpenRules& rules) {
  ImageOpening opening;
  // Returns a copy of opening, so undecodable or stopCode must be set before the call.
  auto refuse = [&](ImageOpenResult result) {
    opening.result = result;
    return opening;
  };
  if (rules.readHeader != nullptr) {
    rules.readHeader(pass);
  } else {
    readImageHeader(pass);
  }
  const ImageInfo& image = pass.image;
  if (rules.strict) {
    if (!image.isTiff) return refuse(imageNotTiff);
    if (!pass.imageOk) return refuse(imageHeaderUnusable);
    // a PNG or JPEG its library cannot read says so before its sizes are judged
    if (image.reader == readerRaster && !image.undecodable.empty()) {
      opening.undecodable = image.undecodable;
      return refuse(imageUndecodable);
    }
  }
  std::string reason;
  if (!checkImageUsable(pass, &reason))
    return refuse(reason == "rgb"     ? imageColour
                  : reason == "width"  ? imageTooWide
                  : reason == "height" ? imageTooHigh
                                       : imageEmpty);
  // Without strict, this comes after the size checks, so a colour or size refusal is the one
  // reported when both apply.
  if (!pass.imageOk) return refuse(imageHeaderUnusable);
  if (rules.strict) {
    opening.undecodable = undecodableRows(image);
    if (!opening.undecodable.empty()) return refuse(imageUndecodable);
  }
  if (!allocateImageBuffers(pass, &opening.stopCode)) return refuse(imageNoMemory);
  setScaleFromResolution(pass);
  return opening;
}

void applyInvertSetting(ImagePass& pass, const Settings& settings) {
  // Only the low byte decides: 0 becomes 1, any other value 0. A second call would flip the
  // polarity back.
  if (settings.invertImage) pass.image.photometric = (pass.image.photometric & 0xFF) == 0 ? 1 : 0;
}

// The analysis workspace stays with the pass for its next image.
void closeImageForAnalysis(ImagePass& pass) {
  closeImageFile(pass);
  freeStripTable(pass.image);
  releaseImageBuffers(pass);
}
