// Otsu's threshold: known answers on two noisy grey levels, a brute-force
// reference (the split with the least within-class variance) on random
// histograms, and the thresholds of each depth.
#include <gtest/gtest.h>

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
