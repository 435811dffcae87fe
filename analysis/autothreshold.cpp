#include "analysis/autothreshold.h"

#include "core/state.h"
#include "image/linereader.h"

static GreyHistogram histogram;

// Fills the histogram and the border's mean from one pass over the rows.
static bool countImage(BorderMean* border) {
  if (app.image.bitsPerSample <= 1 || app.lineWindow[1] == nullptr) return false;
  if (!beginImagePass()) return false;
  clearHistogram(histogram);
  uint16_t* line = app.lineWindow[1];
  const uint32_t width = app.image.width;
  uint32_t row = 0;
  for (; row < app.image.height && readImageLine(line); ++row) {
    countLine(histogram, line, width);
    // the last row is whole once it is known to be the last: here its two
    // ends only, its inside added below from the line still in the buffer
    countBorder(*border, line, width, row == 0);
  }
  if (row == app.image.height && row > 1 && width > 2) {  // a file cut short has no last row
    for (uint32_t j = 2; j < width; ++j) border->sum += line[j];
    border->count += width - 2;
  }
  closeImageFile();
  return true;
}

bool otsuSplitOfImage(OtsuSplit* split) {
  BorderMean border;
  if (!countImage(&border)) return false;
  OtsuSplit s;
  s.split = otsuLevel(histogram, &s.level);
  if (s.split) s.classes = splitClasses(histogram, s.level);
  s.borderMean = border.count > 0 ? border.sum / double(border.count) : 0;
  *split = s;
  return true;
}

bool otsuThresholdsOfImage(uint16_t* lower, uint16_t* upper) {
  BorderMean border;
  if (!countImage(&border)) return false;
  otsuThresholds(histogram, app.image.bitsPerSample, lower, upper);
  return true;
}
