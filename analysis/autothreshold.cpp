#include "analysis/autothreshold.h"

#include "binary/otsu.h"
#include "core/state.h"
#include "image/linereader.h"

static GreyHistogram histogram;

bool otsuThresholdsOfImage(uint16_t* lower, uint16_t* upper) {
  if (app.image.bitsPerSample <= 1 || app.lineWindow[1] == nullptr) return false;
  if (!beginImagePass()) return false;
  clearHistogram(histogram);
  uint16_t* line = app.lineWindow[1];
  for (uint32_t row = 0; row < app.image.height && readImageLine(line); ++row)
    countLine(histogram, line, app.image.width);
  closeImageFile();
  otsuThresholds(histogram, app.image.bitsPerSample, lower, upper);
  return true;
}
