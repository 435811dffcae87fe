#include "analysis/autothreshold.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "image/linereader.h"

namespace {

// Fills the histogram and the border's mean from one pass over the rows.
bool countImage(ImagePass& pass, GreyHistogram& histogram, BorderMean* border) {
  const ImageInfo& image = pass.image;
  if (image.bitsPerSample <= 1 || pass.lineWindow[1] == nullptr) return false;
  if (!beginImagePass(pass)) return false;
  clearHistogram(histogram);
  uint16_t* line = pass.lineWindow[1];
  const uint32_t width = image.width;
  uint32_t row = 0;
  for (; row < image.height && readImageLine(pass, line); ++row) {
    countLine(histogram, line, width);
    // the last row is whole once it is known to be the last: here its two
    // ends only, its inside added below from the line still in the buffer
    countBorder(*border, line, width, row == 0);
  }
  if (row == image.height && row > 1 && width > 2) {  // a file cut short has no last row
    for (uint32_t j = 2; j < width; ++j) border->sum += line[j];
    border->count += width - 2;
  }
  closeImageFile(pass);
  return true;
}

// Adds one kept span [from, to) of a region's row to its border: the whole
// span on the region's first and last rows, else its ends on the region's
// left and right columns.
void countSpanBorder(const PixelRect& r, const uint16_t* line, uint32_t from, uint32_t to, bool edgeRow,
                     BorderMean* border) {
  if (edgeRow) {
    for (uint32_t j = from; j < to; ++j) border->sum += line[j + 1];
    border->count += to > from ? to - from : 0;
    return;
  }
  if (from == r.left && to > from) {
    border->sum += line[from + 1];
    ++border->count;
  }
  if (to == r.left + r.width && to > from + 1) {
    border->sum += line[to];
    ++border->count;
  }
}

// Fills the histogram and the border's mean from the pixels the mask keeps.
bool countRegion(ImagePass& pass, const RowMask& mask, GreyHistogram& histogram, BorderMean* border) {
  const ImageInfo& image = pass.image;
  if (image.bitsPerSample <= 1 || pass.lineWindow[1] == nullptr) return false;
  if (!beginImagePass(pass)) return false;
  clearHistogram(histogram);
  uint16_t* line = pass.lineWindow[1];
  const PixelRect& r = mask.keep;
  const uint64_t last = std::min<uint64_t>(image.height, uint64_t(r.top) + r.height);  // past the region's rows
  std::vector<uint32_t> spans;
  for (uint32_t row = 0; row < last && readImageLine(pass, line); ++row) {
    if (row < r.top) continue;
    keptSpans(mask, row, spans);
    const bool edgeRow = row == r.top || row + 1 == last;
    for (std::size_t k = 0; k < spans.size(); k += 2) {
      const uint32_t from = spans[k], to = std::min(spans[k + 1], image.width);
      for (uint32_t j = from; j < to; ++j) ++histogram.counts[line[j + 1]];
      countSpanBorder(r, line, from, to, edgeRow, border);
    }
  }
  closeImageFile(pass);
  return true;
}

}  // namespace

bool otsuSplitOfImage(ImagePass& pass, OtsuSplit* split, const RowMask* mask) {
  // 512 KB: on the heap, once for each image that asks
  std::unique_ptr<GreyHistogram> histogram(new (std::nothrow) GreyHistogram);
  if (histogram == nullptr) return false;
  BorderMean border;
  if (!(mask != nullptr ? countRegion(pass, *mask, *histogram, &border) : countImage(pass, *histogram, &border)))
    return false;
  OtsuSplit s;
  s.split = otsuLevel(*histogram, &s.level);
  if (s.split) s.classes = splitClasses(*histogram, s.level);
  s.borderMean = border.count > 0 ? border.sum / double(border.count) : 0;
  *split = s;
  return true;
}

bool otsuThresholdsOfImage(ImagePass& pass, uint16_t* lower, uint16_t* upper) {
  std::unique_ptr<GreyHistogram> histogram(new (std::nothrow) GreyHistogram);
  if (histogram == nullptr) return false;
  BorderMean border;
  if (!countImage(pass, *histogram, &border)) return false;
  otsuThresholds(*histogram, pass.image.bitsPerSample, lower, upper);
  return true;
}
