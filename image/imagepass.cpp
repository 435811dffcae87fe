#include "image/imagepass.h"

#include "core/state.h"
#include "image/linereader.h"
#include "image/readerchoice.h"
#include "image/tiffheader.h"

// What keeps the rows from being read as they stand, '' when nothing does.
static std::string undecodableRows() {
  if (!app.image.undecodable.empty()) return app.image.undecodable;
  if (app.image.reader != readerOwn) return "";  // libtiff, libpng and libjpeg decode what they were chosen for
  if (app.image.colorMode == colorPalette) return "palette colour";
  const uint8_t bits = app.image.bitsPerSample;
  if (bits != 1 && bits != 4 && bits != 8) return std::to_string(bits) + " bits per sample";
  return "";
}

ImageOpening openImageForAnalysis(const ImageOpenRules& rules) {
  ImageOpening opening;
  auto refuse = [&](ImageOpenResult result) {
    opening.result = result;
    return opening;
  };
  if (rules.readHeader != nullptr) {
    rules.readHeader();
  } else {
    readImageHeader();
  }
  if (rules.strict) {
    if (!app.image.isTiff) return refuse(imageNotTiff);
    if (!app.imageOk) return refuse(imageHeaderUnusable);
    // a PNG or JPEG its library cannot read says so before its sizes are judged
    if (app.image.reader == readerRaster && !app.image.undecodable.empty()) {
      opening.undecodable = app.image.undecodable;
      return refuse(imageUndecodable);
    }
  }
  std::string reason;
  if (!checkImageUsable(&reason))
    return refuse(reason == "rgb"     ? imageColour
                  : reason == "width"  ? imageTooWide
                  : reason == "height" ? imageTooHigh
                                       : imageEmpty);
  if (!app.imageOk) return refuse(imageHeaderUnusable);
  if (rules.strict) {
    opening.undecodable = undecodableRows();
    if (!opening.undecodable.empty()) return refuse(imageUndecodable);
  }
  if (!allocateImageBuffers(&opening.stopCode)) return refuse(imageNoMemory);
  app.halfPixelWidth = 0.5 / app.image.xResolution;
  app.halfPixelHeight = 0.5 / app.image.yResolution;
  return opening;
}

void applyInvertSetting() {
  if (app.settings.invertImage) app.image.photometric = (app.image.photometric & 0xFF) == 0 ? 1 : 0;
}

void closeImageForAnalysis() {
  closeImageFile();
  freeStripTable();
  releaseImageBuffers();
}
