#include "analysis/autothreshold.h"

#include <algorithm>
#include <vector>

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

// Fills the histogram and the border's mean from the pixels the mask keeps.
static bool countRegion(const RowMask& mask, BorderMean* border) {
  if (app.image.bitsPerSample <= 1 || app.lineWindow[1] == nullptr) return false;
  if (!beginImagePass()) return false;
  clearHistogram(histogram);
  uint16_t* line = app.lineWindow[1];
  const PixelRect& r = mask.keep;
  const uint64_t last = std::min<uint64_t>(app.image.height, uint64_t(r.top) + r.height);  // past the region's rows
  std::vector<uint32_t> spans;
  for (uint32_t row = 0; row < last && readImageLine(line); ++row) {
    if (row < r.top) continue;
    keptSpans(mask, row, spans);
    const bool edgeRow = row == r.top || row + 1 == last;
    for (std::size_t k = 0; k < spans.size(); k += 2) {
      const uint32_t from = spans[k], to = std::min(spans[k + 1], app.image.width);
      for (uint32_t j = from; j < to; ++j) ++histogram.counts[line[j + 1]];
      if (edgeRow) {  // the region's first and last rows: whole
        for (uint32_t j = from; j < to; ++j) border->sum += line[j + 1];
        border->count += to > from ? to - from : 0;
        continue;
      }
      // the region's left and right columns, where they are kept
      if (from == r.left && to > from) {
        border->sum += line[from + 1];
        ++border->count;
      }
      if (to == r.left + r.width && to > from + 1) {
        border->sum += line[to];
        ++border->count;
      }
    }
  }
  closeImageFile();
  return true;
}

bool otsuSplitOfImage(OtsuSplit* split, const RowMask* mask) {
  BorderMean border;
  if (!(mask != nullptr ? countRegion(*mask, &border) : countImage(&border))) return false;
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
