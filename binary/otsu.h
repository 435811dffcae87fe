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

// The thresholds that select one class of a split at level on the scale of
// bitsPerSample: the low class (values 0 to level) or the high one (level + 1
// to the scale's top, 15, 255 or 65535).
void classThresholds(uint32_t level, bool highClass, uint8_t bitsPerSample, uint16_t* lower, uint16_t* upper);

// The two classes of a split at level: values <= level (0) and > level (1).
struct SplitClasses {
  uint64_t count[2] = {0, 0};
  double mean[2] = {0, 0};
  double deviation[2] = {0, 0};  // standard deviation of each class's values
};
SplitClasses splitClasses(const GreyHistogram& histogram, uint32_t level);

// How far apart the classes lie: the difference of their means in pooled
// standard deviations, (m1 - m0) / sqrt((s0^2 + s1^2) / 2). A single bell
// of noise split in two gives about 2.65 whatever its width, a flat ramp
// 3.46, a scan of dark objects on a light ground 6 and more; 0 for a class
// without values, infinity for two exact levels.
double classSeparation(const SplitClasses& classes);

// Below this separation the two classes cannot be told apart: the split
// cuts one bell of noise (a blank scan, a scan whose objects do not stand
// out), not objects from their background.
constexpr double minClassSeparation = 3.0;

// The mean of an image's border: its first and last rows and the first and
// last pixel of every row, the frame of a scan being its background.
struct BorderMean {
  double sum = 0;
  uint64_t count = 0;
};

// Adds a line's border pixels (indices 1 to width): the whole line when it
// is the first or the last row, its two end pixels otherwise.
void countBorder(BorderMean& border, const uint16_t* line, uint32_t width, bool wholeLine);
