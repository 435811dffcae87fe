// Otsu's method in one sweep over the levels from the lowest value present
// to the highest, with the class sums kept in integers (exact for every
// image the program accepts: 32759 x 65535 pixels of 65535 at most stay
// below 2^57), so that the variances are those of the textbook formula
// evaluated in double precision. The sweep visits each of the 65536 levels
// at most twice: well under a millisecond, beside a histogram pass that
// reads the whole image.
#include "binary/otsu.h"

void clearHistogram(GreyHistogram& histogram) { histogram.counts.fill(0); }

void countLine(GreyHistogram& histogram, const uint16_t* line, uint32_t width) {
  for (uint32_t j = 1; j <= width; ++j) ++histogram.counts[line[j]];
}

bool otsuLevel(const GreyHistogram& histogram, uint32_t* level) {
  const auto& counts = histogram.counts;
  uint32_t lowest = 0, highest = histogramLevels - 1;
  while (lowest < histogramLevels && counts[lowest] == 0) ++lowest;
  if (lowest == histogramLevels) return false;
  while (counts[highest] == 0) --highest;
  if (lowest == highest) return false;

  uint64_t totalCount = 0, totalSum = 0;
  for (uint32_t v = lowest; v <= highest; ++v) {
    totalCount += counts[v];
    totalSum += counts[v] * v;
  }
  uint64_t count1 = 0, sum1 = 0;
  double best = -1.0;
  uint32_t bestLevel = lowest;
  for (uint32_t t = lowest; t < highest; ++t) {
    count1 += counts[t];
    sum1 += counts[t] * t;
    const uint64_t count2 = totalCount - count1;
    const double mean1 = double(sum1) / double(count1);
    const double mean2 = double(totalSum - sum1) / double(count2);
    const double difference = mean1 - mean2;
    const double variance = double(count1) * double(count2) * (difference * difference);
    if (variance > best) {
      best = variance;
      bestLevel = t;
    }
  }
  *level = bestLevel;
  return true;
}

void otsuThresholds(const GreyHistogram& histogram, uint8_t bitsPerSample, uint16_t* lower, uint16_t* upper) {
  uint32_t t = 0;
  if (!otsuLevel(histogram, &t)) {
    *lower = 1;
    *upper = 0;
  } else if (bitsPerSample == 4) {
    *lower = uint16_t(t + 1);  // darkness: the dark side is above t
    *upper = 15;
  } else {
    *lower = 0;
    *upper = uint16_t(t);
  }
}
