// Otsu's threshold: the grey level that best splits an image's histogram
// into two classes, the one whose between-class variance
//   w1 w2 (m1 - m2)^2   (w counts and m means of the classes <= t and > t)
// is largest; of equal variances the lowest level wins. The histogram is
// filled line by line in a first streaming pass over the rows, so the image
// is never held; it has one count per level of a 16-bit image (512 KB)
// whatever the image's size.
#pragma once

#include <array>
#include <cstdint>

constexpr uint32_t histogramLevels = 65536;

struct GreyHistogram {
  std::array<uint64_t, histogramLevels> counts{};
};

// Empties the histogram.
void clearHistogram(GreyHistogram& histogram);

// Counts the values at indices 1 to width of a line.
void countLine(GreyHistogram& histogram, const uint16_t* line, uint32_t width);

// Otsu's level t: the classes are the values <= t and those > t. false
// when the histogram holds fewer than two different values (nothing to split).
bool otsuLevel(const GreyHistogram& histogram, uint32_t* level);

// The thresholds that make the dark side of Otsu's split the object, on the
// scale the line reader delivers for bitsPerSample: 0 to t for brightness
// (8 and 16 bits), t + 1 to 15 for the darkness of 4-bit images. A
// histogram with nothing to split gives lower 1 and upper 0, which make
// every pixel background.
void otsuThresholds(const GreyHistogram& histogram, uint8_t bitsPerSample, uint16_t* lower, uint16_t* upper);
