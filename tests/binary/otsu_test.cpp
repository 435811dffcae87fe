// Otsu's threshold: known answers on two noisy grey levels, a brute-force
// reference (the split with the least within-class variance) on random
// histograms, and the thresholds of each depth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "binary/otsu.h"

namespace {

GreyHistogram histogram;  // 512 KB: static, not on the stack

// The level whose split leaves the least sum of squared deviations within
// the two classes, computed from scratch for every split; the lowest of equals.
uint32_t referenceLevel(const std::vector<uint32_t>& values) {
  uint32_t lowest = 65535, highest = 0;
  for (uint32_t v : values) {
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
  }
  long double best = INFINITY;
  uint32_t level = lowest;
  for (uint32_t t = lowest; t < highest; ++t) {
    long double sum[2] = {0, 0}, count[2] = {0, 0};
    for (uint32_t v : values) {
      sum[v > t] += v;
      count[v > t] += 1;
    }
    long double within = 0;
    for (uint32_t v : values) {
      long double d = v - sum[v > t] / count[v > t];
      within += d * d;
    }
    if (within < best * (1 - 1e-15L)) {
      best = within;
      level = t;
    }
  }
  return level;
}

void fill(const std::vector<uint32_t>& values) {
  clearHistogram(histogram);
  std::vector<uint16_t> line(values.size() + 2);
  for (std::size_t i = 0; i < values.size(); ++i) line[i + 1] = uint16_t(values[i]);
  countLine(histogram, line.data(), uint32_t(values.size()));
}

}  // namespace

// Two grey levels with noise: any split in the gap between them separates
// them alike, and the lowest such level is the darkest class's highest value.
TEST(Otsu, TwoNoisyLevelsSplitAtTheGap) {
  struct Case {
    const char* id;
    uint32_t dark, light, noise, scale;
    int darkCount, lightCount;
  };
  const Case cases[] = {
      {"8-bit even", 60, 180, 10, 1, 3000, 3000},
      {"8-bit mostly light", 40, 200, 25, 1, 500, 9000},
      {"16-bit", 60, 180, 10, 257, 2000, 7000},
      {"4-bit", 3, 11, 1, 1, 800, 200},
  };
  std::mt19937 random(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::vector<uint32_t> values;
    uint32_t darkest = 0;
    std::uniform_int_distribution<int> noise(-int(c.noise), int(c.noise));
    for (int k = 0; k < c.darkCount; ++k) {
      values.push_back((c.dark + noise(random)) * c.scale);
      darkest = std::max(darkest, values.back());
    }
    for (int k = 0; k < c.lightCount; ++k) values.push_back((c.light + noise(random)) * c.scale);
    std::shuffle(values.begin(), values.end(), random);
    fill(values);
    uint32_t level = 0;
    ASSERT_TRUE(otsuLevel(histogram, &level));
    EXPECT_EQ(level, darkest);
  }
}

TEST(Otsu, AgreesWithTheLeastWithinClassVariance) {
  std::mt19937 random(3);
  for (int trial = 0; trial < 12; ++trial) {
    SCOPED_TRACE(trial);
    // a mixture of two wide, overlapping bumps over 0 to 255 or 0 to 999
    const uint32_t range = trial % 2 ? 256 : 1000;
    std::normal_distribution<double> a(range * 0.3, range * 0.12), b(range * 0.65, range * 0.1);
    std::vector<uint32_t> values;
    for (int k = 0; k < 1500; ++k) {
      double v = (k % 3 ? a : b)(random);
      values.push_back(uint32_t(std::clamp(v, 0.0, double(range - 1))));
    }
    fill(values);
    uint32_t level = 0;
    ASSERT_TRUE(otsuLevel(histogram, &level));
    EXPECT_EQ(level, referenceLevel(values));
  }
}

TEST(Otsu, ThresholdsByDepthAndNothingToSplit) {
  fill({10, 10, 12, 200, 201});
  uint16_t lower = 0, upper = 0;
  otsuThresholds(histogram, 8, &lower, &upper);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 12);
  otsuThresholds(histogram, 16, &lower, &upper);
  EXPECT_EQ(upper, 12);
  fill({2, 3, 3, 13, 14});  // 4-bit darkness: the dark side is the high values
  otsuThresholds(histogram, 4, &lower, &upper);
  EXPECT_EQ(lower, 4);
  EXPECT_EQ(upper, 15);

  for (const std::vector<uint32_t>& flat : {std::vector<uint32_t>{77, 77, 77}, std::vector<uint32_t>{}}) {
    fill(flat);
    uint32_t level = 0;
    EXPECT_FALSE(otsuLevel(histogram, &level));
    otsuThresholds(histogram, 8, &lower, &upper);
    EXPECT_GT(lower, upper);  // nothing is an object
  }
}

// The classes' separation: one bell of noise split at its middle gives
// about 2.65 pooled deviations, below the limit, whatever its width; two
// bells apart give far more; a ramp (every level once) about 3.46.
TEST(Otsu, SeparationTellsOneBellFromTwo) {
  struct Case {
    const char* id;
    std::vector<std::pair<double, double>> bells;  // mean, deviation of 200000 values each
    double low, high;                              // the separation expected within
  };
  const Case cases[] = {
      {"one narrow bell", {{128, 4}}, 2.5, 2.8},
      {"one wide bell", {{30000, 3000}}, 2.5, 2.8},
      {"dark roots on light glass", {{225, 4}, {40, 6}}, 20, 1e9},
      {"faint roots", {{200, 8}, {160, 8}}, 4, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    clearHistogram(histogram);
    std::mt19937 random(7);
    for (const auto& [mean, deviation] : c.bells) {
      std::normal_distribution<double> value(mean, deviation);
      for (int k = 0; k < 200000; ++k) ++histogram.counts[uint32_t(std::clamp(std::lround(value(random)), 0L, 65535L))];
    }
    uint32_t level = 0;
    ASSERT_TRUE(otsuLevel(histogram, &level));
    const double separation = classSeparation(splitClasses(histogram, level));
    EXPECT_GT(separation, c.low);
    EXPECT_LT(separation, c.high);
    EXPECT_EQ(separation < minClassSeparation, c.bells.size() == 1);
  }
  clearHistogram(histogram);
  for (uint32_t v = 0; v < 256; ++v) histogram.counts[v] = 1;
  uint32_t level = 0;
  ASSERT_TRUE(otsuLevel(histogram, &level));
  EXPECT_NEAR(classSeparation(splitClasses(histogram, level)), 3.46, 0.02);
  // two exact levels: infinitely apart; a split with an empty class: 0
  SplitClasses exact;
  exact.count[0] = exact.count[1] = 5;
  exact.mean[1] = 9;
  EXPECT_TRUE(std::isinf(classSeparation(exact)));
  exact.count[1] = 0;
  EXPECT_EQ(classSeparation(exact), 0);
}

// Either class of a split as thresholds on each depth's scale, and the
// border's mean from whole first and last rows and the ends of the others.
TEST(Otsu, ClassThresholdsAndTheBorder) {
  uint16_t lower = 0, upper = 0;
  classThresholds(100, false, 8, &lower, &upper);
  EXPECT_EQ(std::make_pair(lower, upper), std::make_pair(uint16_t(0), uint16_t(100)));
  classThresholds(100, true, 8, &lower, &upper);
  EXPECT_EQ(std::make_pair(lower, upper), std::make_pair(uint16_t(101), uint16_t(255)));
  classThresholds(7, true, 4, &lower, &upper);
  EXPECT_EQ(std::make_pair(lower, upper), std::make_pair(uint16_t(8), uint16_t(15)));
  classThresholds(30000, true, 16, &lower, &upper);
  EXPECT_EQ(std::make_pair(lower, upper), std::make_pair(uint16_t(30001), uint16_t(65535)));

  // a line buffer holds its pixels at indices 1 to width
  const uint16_t whole[] = {0, 10, 10, 10, 10}, inside[] = {0, 20, 99, 99, 20};
  BorderMean border;
  countBorder(border, whole, 4, true);
  countBorder(border, inside, 4, false);
  EXPECT_EQ(border.count, 6u);
  EXPECT_DOUBLE_EQ(border.sum, 80);
  BorderMean narrow;
  countBorder(narrow, inside, 1, false);  // one pixel wide: counted once
  EXPECT_EQ(narrow.count, 1u);
}
