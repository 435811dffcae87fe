#include <gtest/gtest.h>

#include <cmath>

#include "core/state.h"
#include "measure/measures.h"
#include "tests/measure/tracker_support.h"

namespace {

class Measures : public ::testing::Test {
 protected:
  void SetUp() override { useUnitPixelsNoFilters(); }
  void TearDown() override { initState(); }
};

TEST_F(Measures, ScaledDistanceCorrectsOnlyOnePixelSteps) {
  struct Step {
    uint32_t a, b;
    int entry;  // the correction entry applied, 0 none
  };
  const Step steps[] = {
      {.a = 2, .b = 12, .entry = 6}, {.a = 12, .b = 2, .entry = 6}, {.a = 2, .b = 2, .entry = 1},
      {.a = 3, .b = 2, .entry = 1}, {.a = 2, .b = 4, .entry = 2}, {.a = 5, .b = 2, .entry = 2},
      {.a = 2, .b = 11, .entry = 5},
      {.a = 2, .b = 13, .entry = 0}, {.a = 3, .b = 12, .entry = 0}, {.a = 1, .b = 2, .entry = 0},
      {.a = 0, .b = 2, .entry = 0}, {.a = 4, .b = 4, .entry = 0}, {.a = 0, .b = 0, .entry = 0},
  };
  const double constants[] = {0,           1.008941393882, 1.00595333963,  1.001183080117,
                              1.000359468855, 1.000143059064, 1.000067707825};
  // from the table of short steps; beyond it (40), computed
  StepLengths lengths;
  TrackerSettings settings = trackerSettingsOfApp();
  prepareStepLengths(lengths, settings);
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.a << "," << s.b);
    double plain = std::sqrt((s.a * 0.5) * (s.a * 0.5) + (s.b * 0.5) * (s.b * 0.5));
    double expected = s.entry ? plain * (1.0 / constants[s.entry]) : plain;
    EXPECT_EQ(scaledDistance(lengths, s.a, s.b), expected);
  }
  EXPECT_EQ(scaledDistance(lengths, 40, 2), std::sqrt(20.0 * 20.0 + 1.0));
  // pixels that are not square: each extent by its own half size
  settings.halfPixelWidth = 0.25;
  settings.halfPixelHeight = 1.5;
  prepareStepLengths(lengths, settings);
  EXPECT_DOUBLE_EQ(scaledDistance(lengths, 4, 6), std::sqrt(1.0 + 81.0));
}

// Every step length is held exactly in the fixed point of its pixel size,
// from unit pixels down to pixels of 10^-5 units and pixels 50 times as
// high as wide, on the largest image; the sum is rounded once, whatever the
// order of its terms.
TEST_F(Measures, PerimeterSumsAreExact) {
  TrackerSettings settings = trackerSettingsOfApp();
  settings.width = 32759;
  settings.height = 65535;
  StepLengths lengths;
  const std::pair<double, double> pixels[] = {{0.5, 0.5}, {0.5 / (600 / 2.54), 0.5 / (600 / 2.54)},
                                              {0.5 / 2400, 0.5 / 2400}, {0.5e-5, 0.5e-5}, {0.01, 0.5}};
  for (auto [w, h] : pixels) {
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    settings.halfPixelWidth = w;
    settings.halfPixelHeight = h;
    prepareStepLengths(lengths, settings);
    for (uint32_t a = 0; a <= 40; ++a)
      for (uint32_t b = 0; b <= 40; ++b) {
        const double d = scaledDistance(lengths, a, b);
        ASSERT_EQ(lengthOf(lengths, toFixedLength(lengths, d)), d) << a << "," << b;
      }
    // the longest step of the image, 32759 x 65535 pixels times four, and a
    // short one
    const double longest = 4 * scaledDistance(lengths, 2 * 32759, 2 * 65535);
    EXPECT_EQ(lengthOf(lengths, toFixedLength(lengths, longest)), longest);
  }
  // 2^53 + 1 + 1 in doubles is 2^53 from the left and 2^53 + 2 from the
  // right; in fixed point it is 2^53 + 2 either way
  settings.halfPixelWidth = settings.halfPixelHeight = 0.5;
  prepareStepLengths(lengths, settings);
  const FixedLength big = toFixedLength(lengths, 0x1p53), one = toFixedLength(lengths, 1.0);
  EXPECT_EQ(lengthOf(lengths, big + one + one), 0x1p53 + 2);
  EXPECT_EQ(lengthOf(lengths, one + one + big), 0x1p53 + 2);
  // and one rounding, to the nearest: 2^53 + 1 + 2^-40 is nearer 2^53 + 2
  EXPECT_EQ(lengthOf(lengths, big + one + toFixedLength(lengths, 0x1p-40)), 0x1p53 + 2);
}

// Hand-traced boundaries with unit pixels.
TEST_F(Measures, PerimetersOfSmallObjects) {
  struct Shape {
    const char* id;
    std::vector<std::string> rows;
    double perimeter;
  };
  const double corrected2x2 = std::sqrt(2.0) / 1.008941393882;
  const std::vector<Shape> shapes = {
      {.id = "single-pixel", .rows = {".....", "..#..", "....."}, .perimeter = 2 * std::sqrt(1.25) + 1},
      {.id = "vertical-20", .rows = std::vector<std::string>(20, "..#.."), .perimeter = 40.0},
      {.id = "block-2x2",
       .rows = {"......", "..##..", "..##..", "......"},
       .perimeter = 2 * std::sqrt(0.5) + 3 * corrected2x2},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.id);
    Tracked t = trackText(s.rows);
    ASSERT_EQ(t.objects.size(), 1u);
    EXPECT_NEAR(t.objects[0].perimeter, s.perimeter, 1e-12);
  }
}

TEST_F(Measures, FitOfASlantedObject) {
  // pixels (x, y): (1,1) (2,1) (2,2) (3,2) (3,3) (4,3) (4,4) (5,4):
  // Sxy 10, Sxx 12, Syy 10, so slope 5/6, intercept 0, r2 5/6
  Tracked t = trackText({"##.....", ".##....", "..##...", "...##..", "......."});
  ASSERT_EQ(t.objects.size(), 1u);
  const ObjectMeasures& o = t.objects[0];
  ASSERT_TRUE(o.hasFit);
  EXPECT_FLOAT_EQ(o.slope, 10.0f / 12.0f);
  EXPECT_NEAR(o.intercept, 0.0f, 1e-6);
  EXPECT_FLOAT_EQ(o.r2, 100.0f / 120.0f);

  // one line only: no variance in y, the dashes
  t = trackText({".......", ".#####.", "......."});
  ASSERT_EQ(t.objects.size(), 1u);
  EXPECT_FALSE(t.objects[0].hasFit);

  // a perfect line: r2 is 1, not below it, so the dashes as well
  t = trackText({"#....", ".#...", "..#..", "...#."});
  ASSERT_EQ(t.objects.size(), 1u);
  EXPECT_FALSE(t.objects[0].hasFit);
}

TEST_F(Measures, FiltersAndTotals) {
  // the 10 x 10 square: the circle case, ignored by the default ratio, its
  // pixels taken off the pixel total
  initState();
  app.halfPixelWidth = app.halfPixelHeight = 0.5;
  std::vector<std::string> square(12, std::string(12, '.'));
  for (int i = 1; i <= 10; ++i) square[i] = "." + std::string(10, '#') + ".";
  Tracked t = trackText(square);
  EXPECT_EQ(t.run->objectCount, 0u);
  EXPECT_EQ(t.run->objectPixelTotal, 0);
  EXPECT_EQ(t.run->acceptedPixels, 0);
  app.settings.minLengthWidthRatio = 0;
  t = trackText(square);
  ASSERT_EQ(t.objects.size(), 1u);
  EXPECT_NEAR(t.objects[0].perimeter, 36.22, 0.005);
  EXPECT_NEAR(t.objects[0].length, 11.53, 0.005);
  EXPECT_EQ(t.objects[0].length, t.objects[0].width);

  // an area equal to the minimum is not above it
  app.settings.minObjectArea = 20.0;
  t = trackText(std::vector<std::string>(20, "..#.."));
  EXPECT_EQ(t.run->objectCount, 0u);
  EXPECT_EQ(t.run->objectPixelTotal, 0);
  app.settings.minObjectArea = 19.999;
  t = trackText(std::vector<std::string>(20, "..#.."));
  EXPECT_EQ(t.run->objectCount, 1u);
  EXPECT_EQ(t.run->objectPixelTotal, 20);

  // totals over two accepted objects
  app.settings.minObjectArea = 0.01;
  std::vector<std::string> two(20, "..#...#..");
  t = trackText(two);
  EXPECT_EQ(t.run->objectCount, 2u);
  EXPECT_EQ(t.run->acceptedPixels, 40);
  EXPECT_DOUBLE_EQ(t.run->totalPerimeter, 80.0);
  EXPECT_DOUBLE_EQ(t.run->totalArea, 40.0);
  EXPECT_DOUBLE_EQ(t.run->totalLength, 2 * t.objects[0].length);
}

// Pixel counts and totals beyond 2^31, and boundary vertices beyond 16 bits.
TEST_F(Measures, LargeCountsAndCoordinates) {
  AnalysisRun run;
  resetObjectStack(run, trackerSettingsOfApp());
  ObjectNode node;
  node.pixelCount = 3'000'000'000;  // x 4 does not fit 32 bits either
  node.perimeter = toFixedLength(run.steps, 4.0e6);
  run.objectPixelTotal = 3'000'000'000;
  finishObject(run, node);
  EXPECT_EQ(run.objectCount, 1u);
  EXPECT_EQ(run.acceptedPixels, 3'000'000'000);
  EXPECT_DOUBLE_EQ(run.totalArea, 3.0e9);
  EXPECT_EQ(run.totalPerimeter, 4.0e6);

  // a run of 20001 pixels from column 2: its right border lies at doubled
  // x 40005
  const uint32_t n = 20001;
  Bitmap wide(1, std::vector<uint8_t>(n + 2, 0));
  for (uint32_t j = 1; j <= n; ++j) wide[0][j] = 1;
  Tracked t = trackImage(wide);
  ASSERT_EQ(t.objects.size(), 1u);
  const double half = n / 2.0;
  EXPECT_NEAR(t.objects[0].perimeter, 2 * std::sqrt(half * half + 0.25) + std::sqrt(double(n) * n + 1.0), 1e-9);
  EXPECT_EQ(t.objects[0].rightColumn, n + 1);

  // a line 20000 pixels tall: its last vertex lies at doubled y 40001
  Bitmap tall(20000, std::vector<uint8_t>{0, 1, 0});
  t = trackImage(tall);
  ASSERT_EQ(t.objects.size(), 1u);
  EXPECT_DOUBLE_EQ(t.objects[0].perimeter, 40000.0);
  EXPECT_EQ(t.objects[0].endLine, 20001u);
}

}  // namespace
