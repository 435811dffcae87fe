#include "analysis/autothreshold.h"

#include <memory>
#include <new>

#include "binary/otsu.h"
#include "image/linereader.h"

bool otsuThresholdsOfImage(ImagePass& pass, uint16_t* lower, uint16_t* upper) {
  const ImageInfo& image = pass.image;
  if (image.bitsPerSample <= 1 || pass.lineWindow[1] == nullptr) return false;
  // 512 KB: on the heap, once for each image that asks
  std::unique_ptr<GreyHistogram> histogram(new (std::nothrow) GreyHistogram);
  if (histogram == nullptr || !beginImagePass(pass)) return false;
  clearHistogram(*histogram);
  uint16_t* line = pass.lineWindow[1];
  for (uint32_t row = 0; row < image.height && readImageLine(pass, line); ++row) countLine(*histogram, line, image.width);
  closeImageFile(pass);
  otsuThresholds(*histogram, image.bitsPerSample, lower, upper);
  return true;
}
