// Otsu's method in one sweep over the levels from the lowest value present
// to the highest, with the class sums kept in integers (exact for every
// image the program accepts: 32759 x 65535 pixels of 65535 at most stay
// below 2^57), so that the variances are those of the textbook formula
// evaluated in double precision. The sweep visits each of the 65536 levels
// at most twice: well under a millisecond, beside a histogram pass that
// reads the whole image.
#include "binary/otsu.h"

#include <cmath>
#include <limits>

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

void classThresholds(uint32_t level, bool highClass, uint8_t bitsPerSample, uint16_t* lower, uint16_t* upper) {
  const uint32_t top = bitsPerSample == 4 ? 15 : bitsPerSample == 16 ? 65535 : 255;
  if (highClass) {
    *lower = uint16_t(level + 1);
    *upper = uint16_t(top);
  } else {
    *lower = 0;
    *upper = uint16_t(level);
  }
}

SplitClasses splitClasses(const GreyHistogram& histogram, uint32_t level) {
  SplitClasses c;
  // sums of squares in double: 65535^2 times 2^31 pixels overflows 64 bits
  double sum[2] = {0, 0}, squares[2] = {0, 0};
  for (uint32_t v = 0; v < histogramLevels; ++v) {
    const uint64_t n = histogram.counts[v];
    if (n == 0) continue;
    const int k = v <= level ? 0 : 1;
    c.count[k] += n;
    sum[k] += double(n) * v;
    squares[k] += double(n) * double(v) * double(v);
  }
  for (int k = 0; k < 2; ++k) {
    if (c.count[k] == 0) continue;
    c.mean[k] = sum[k] / double(c.count[k]);
    const double variance = squares[k] / double(c.count[k]) - c.mean[k] * c.mean[k];
    c.deviation[k] = variance > 0 ? std::sqrt(variance) : 0;
  }
  return c;
}

double classSeparation(const SplitClasses& c) {
  if (c.count[0] == 0 || c.count[1] == 0) return 0;
  const double pooled = std::sqrt((c.deviation[0] * c.deviation[0] + c.deviation[1] * c.deviation[1]) / 2);
  if (pooled == 0) return std::numeric_limits<double>::infinity();
  return (c.mean[1] - c.mean[0]) / pooled;
}

void countBorder(BorderMean& border, const uint16_t* line, uint32_t width, bool wholeLine) {
  if (width == 0) return;
  if (wholeLine) {
    for (uint32_t j = 1; j <= width; ++j) border.sum += line[j];
    border.count += width;
    return;
  }
  border.sum += line[1];
  border.count += 1;
  if (width > 1) {
    border.sum += line[width];
    border.count += 1;
  }
}
