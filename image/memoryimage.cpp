/*
 * Serves rows from a caller's image: setMemoryImage keeps only a pointer, readMemoryHeader
 * describes that image in app.image, then beginMemoryPass rewinds and readMemoryRow copies rows in
 * order.
 */
#include "image/memoryimage.h"

#include <cstring>

#include "core/state.h"

namespace {
const MemoryImage* source = nullptr;
uint32_t nextRow = 0;
}  // namespace

void setMemoryImage(const MemoryImage* image) {
  source = image;
  nextRow = 0;
}

void readMemoryHeader() {
  ImageInfo& image = app.image;
  // Reset first, so nothing of an earlier image remains, even when there is no source.
  image = ImageInfo();
  app.imageOk = source != nullptr;
  if (source == nullptr) return;
  image.isTiff = true;  // an image the readers know
  image.reader = readerMemory;
  image.readerReason = "memory";
  image.colorMode = colorBW;
  image.photometric = 1;  // 0 is black
  image.width = source->width;
  image.height = source->height;
  image.bitsPerSample = 8;
  image.bytesPerRow = source->width;
  if (source->dotsPerCm > 0) {
    image.resolutionUnit = "cm";
    image.xResolution = image.yResolution = source->dotsPerCm;
  }
}

bool beginMemoryPass() {
  nextRow = 0;
  return source != nullptr;
}

bool readMemoryRow(uint8_t* row) {
  if (source == nullptr || nextRow >= source->height) return false;
  // Widened before multiplying, as a 32-bit product would wrap: row 70000 at width 70000 starts at
  // byte 4900000000.
  std::memcpy(row, source->pixels.data() + std::size_t(nextRow) * source->width, source->width);
  ++nextRow;
  return true;
}
