#include <gtest/gtest.h>

#include <random>

#include "core/state.h"
#include "binary/binaryops.h"
#include "tests/binary/reference_ops.h"

namespace {

class BinaryOps : public ::testing::Test {
 protected:
  void SetUp() override { initState(); }
  Bitmap run(int operation, int coefficient, const std::vector<std::string>& rows) {
    app.settings.binaryOperation = uint8_t(operation);
    app.settings.testCoefficient = uint8_t(coefficient);
    return streamBinaryOperation(bitmapFromText(rows));
  }
};

TEST_F(BinaryOps, ThresholdKeepsTheInclusiveRangeAndTouchesOnlyTheImage) {
  app.settings.lowerThreshold = 50;
  app.settings.upperThreshold = 200;
  std::vector<uint16_t> line = {77, 49, 50, 200, 201, 0, 65535, 77, 77};
  thresholdLine(line.data(), 6, app.settings.lowerThreshold, app.settings.upperThreshold);
  EXPECT_EQ(line, (std::vector<uint16_t>{77, 0, 1, 1, 0, 0, 0, 77, 77}));

  // a lower threshold above the upper one: every line empty
  app.settings.lowerThreshold = 201;
  line = {77, 49, 50, 200, 201, 0, 65535, 77, 77};
  thresholdLine(line.data(), 6, app.settings.lowerThreshold, app.settings.upperThreshold);
  EXPECT_EQ(line, (std::vector<uint16_t>{77, 0, 0, 0, 0, 0, 0, 77, 77}));

  // the whole 16-bit range, and a one-value range
  app.settings.lowerThreshold = 0;
  app.settings.upperThreshold = 65535;
  line = {0, 0, 1, 2, 65535, 3, 4, 0};
  thresholdLine(line.data(), 6, app.settings.lowerThreshold, app.settings.upperThreshold);
  EXPECT_EQ(line, (std::vector<uint16_t>{0, 1, 1, 1, 1, 1, 1, 0}));
  app.settings.lowerThreshold = app.settings.upperThreshold = 7;
  line = {0, 6, 7, 8, 7, 0, 7, 0};
  thresholdLine(line.data(), 6, app.settings.lowerThreshold, app.settings.upperThreshold);
  EXPECT_EQ(line, (std::vector<uint16_t>{0, 0, 1, 0, 1, 0, 1, 0}));
}

// Exact outcomes of one operation on a small image; the rows after "=>" are
// the lines the tracker receives.
struct Case {
  const char* id;
  int operation;
  int coefficient;
  std::vector<std::string> in;
  std::vector<std::string> out;
};

TEST_F(BinaryOps, SmallImagesGiveTheExpectedLines) {
  const std::vector<Case> cases = {
      {"dilate-3-neighbours-set", opDilation, 3,
       {".....", ".....", ".#.#.", "..#..", "....."},
       {".....", ".....", ".###.", "..#..", "....."}},
      {"dilate-2-neighbours-stay", opDilation, 3,
       {".....", ".....", ".#.#.", ".....", "....."},
       {".....", ".....", ".#.#.", ".....", "....."}},
      {"dilate-coef1-pixel-grows-3x3", opDilation, 1,
       {"......", "......", "......", "...#..", "......", "......"},
       {"......", "......", "..###.", "..###.", "..###.", "......"}},
      // a pixel set by this pass does not count: one row above and below only
      {"dilate-marks-do-not-count", opDilation, 3,
       {".........", ".........", ".........", ".........", "..#####..", ".........", ".........", "........."},
       {".........", ".........", ".........", "...###...", "..#####..", "...###...", ".........", "........."}},
      {"erode-coef8-lone-pixel-vanishes", opErosion, 8,
       {".....", ".....", "..#..", ".....", "....."},
       {".....", ".....", ".....", ".....", "....."}},
      {"erode-coef8-2x2-survives", opErosion, 8,
       {"......", "......", "..##..", "..##..", "......"},
       {"......", "......", "..##..", "..##..", "......"}},
      {"open-removes-thin-line", opOpening, 3,
       {".......", ".......", ".#####.", ".......", "......."},
       {".......", ".......", ".......", ".......", "......."}},
      // columns 1 and width keep their values
      {"dilate-edges-unchanged", opDilation, 1,
       {"....", ".##.", "....", "...."},
       {"....", ".##.", ".##.", "...."}},
      {"erode-edges-unchanged", opErosion, 1,
       {"####", "####", "####", "####"},
       {"####", "####", "####", "#..#"}},
      // image line 1 gets only the second pass
      {"dilate-line1-as-thresholded", opDilation, 1,
       {"#...#", ".....", "....."},
       {"#...#", ".#.#.", "....."}},
      {"open-line1-only-dilated", opOpening, 2,
       {".#.#.", ".....", "....."},
       {".###.", "..#..", "....."}},
      {"close-line1-only-eroded", opClosing, 8,
       {"..#..", ".....", "....."},
       {".....", ".....", "....."}},
      // the empty row below the image goes through the closing's dilation
      // too, and holds up the last line's erosion
      {"close-row-below-image", opClosing, 1,
       {".....", ".....", ".###."},
       {".....", ".....", "..#.."}},
      // two lines: straight from priming to the flush
      {"two-lines", opDilation, 1, {"..#..", "....."}, {"..#..", ".###."}},
      // widths below 3: the passes change nothing, the copy still runs
      {"width-2", opClosing, 1, {"#.", ".#", "##"}, {"#.", ".#", "##"}},
      {"width-1", opDilation, 1, {".", "#", "."}, {".", "#", "."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(textFromBitmap(run(c.operation, c.coefficient, c.in)), c.out);
  }
}

// Opening a large block with coefficient 3: each corner pixel and both of
// its edge neighbours have at least three background neighbours after the
// erosion cut the corner, so the dilation does not give them back.
TEST_F(BinaryOps, OpeningABlockLosesThreePixelsAtEachCorner) {
  std::vector<std::string> rows(14, std::string(14, '.'));
  for (int i = 2; i < 12; ++i)
    for (int j = 2; j < 12; ++j) rows[i][j] = '#';
  Bitmap out = run(opOpening, 3, rows);
  int lost = 0, gained = 0;
  for (int i = 0; i < 14; ++i)
    for (int j = 0; j < 14; ++j) {
      lost += rows[i][j] == '#' && !out[i][j];
      gained += rows[i][j] != '#' && out[i][j];
    }
  EXPECT_EQ(lost, 12);
  EXPECT_EQ(gained, 0);
  for (auto [i, j] : {std::pair{2, 2}, {2, 3}, {3, 2}, {2, 11}, {11, 11}, {11, 10}}) EXPECT_EQ(out[i][j], 0);
}

// Closing fills a one-pixel hole (the block's outline is cut at the image's
// borders and corners, which the reference test covers).
TEST_F(BinaryOps, ClosingFillsAOnePixelHole) {
  std::vector<std::string> rows(11, std::string(11, '.'));
  for (int i = 3; i < 8; ++i)
    for (int j = 3; j < 8; ++j) rows[i][j] = '#';
  rows[5][5] = '.';
  Bitmap out = run(opClosing, 3, rows);
  for (int i = 4; i < 7; ++i)
    for (int j = 4; j < 7; ++j) EXPECT_EQ(out[i][j], 1) << i << "," << j;
}

// Any operation code outside 2 to 5 only delays the rows.
TEST_F(BinaryOps, UnknownOperationOnlyCopies) {
  EXPECT_EQ(textFromBitmap(run(9, 1, {".#..", "##.#", "...."})), (std::vector<std::string>{".#..", "##.#", "...."}));
}

// The streaming operations agree with the whole-image reference on random
// images of every operation and coefficient, as narrow as a pixel and as
// wide as two 64-pixel words and more.
TEST_F(BinaryOps, StreamingMatchesWholeImageReference) {
  std::mt19937 random(20240611);
  int images = 0;
  for (int operation = opDilation; operation <= opClosing; ++operation)
    for (int coefficient = 1; coefficient <= 8; ++coefficient)
      for (int n = 0; n < 40; ++n) {
        const int width = 1 + int(random() % 140);
        const int height = 2 + int(random() % 39);
        const double density = 0.1 + 0.8 * (random() % 1000) / 1000.0;
        std::bernoulli_distribution pixel(density);
        Bitmap image(height, std::vector<uint8_t>(width));
        for (auto& line : image)
          for (auto& v : line) v = pixel(random);
        app.settings.binaryOperation = uint8_t(operation);
        app.settings.testCoefficient = uint8_t(coefficient);
        Bitmap streamed = streamBinaryOperation(image);
        Bitmap expected = referenceOperation(image, operation, coefficient);
        ASSERT_EQ(streamed, expected) << "operation " << operation << " coefficient " << coefficient << " size "
                                      << width << "x" << height << " image " << n;
        ++images;
      }
  EXPECT_EQ(images, 4 * 8 * 40);
}

}  // namespace
