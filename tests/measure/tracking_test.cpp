#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <tuple>

#include "core/state.h"
#include "measure/tracking.h"
#include "tests/binary/reference_ops.h"
#include "tests/measure/tracker_support.h"

namespace {

class Tracking : public ::testing::Test {
 protected:
  void SetUp() override { useUnitPixelsNoFilters(); }
  void TearDown() override { initState(); }
};

// What an object is, independently of how it was traced: pixels, top and
// bottom lines, left and right columns (1-based).
using Extent = std::tuple<int64_t, uint32_t, uint32_t, uint32_t, uint32_t>;

std::vector<Extent> trackedExtents(const Tracked& t) {
  std::vector<Extent> out;
  for (const ObjectMeasures& o : t.objects)
    out.emplace_back(o.pixelCount, o.topLine, o.endLine - 1, o.leftColumn, o.rightColumn);
  std::sort(out.begin(), out.end());
  return out;
}

// 8-connected labelling of the whole image by flood fill.
std::vector<Extent> labelledExtents(const Bitmap& image) {
  const int height = int(image.size());
  const int width = height ? int(image[0].size()) : 0;
  std::vector<std::vector<char>> seen(height, std::vector<char>(width, 0));
  std::vector<Extent> out;
  std::vector<std::pair<int, int>> stack;
  for (int i = 0; i < height; ++i)
    for (int j = 0; j < width; ++j) {
      if (!image[i][j] || seen[i][j]) continue;
      int64_t pixels = 0;
      int top = i, bottom = i, left = j, right = j;
      stack.push_back({i, j});
      seen[i][j] = 1;
      while (!stack.empty()) {
        auto [y, x] = stack.back();
        stack.pop_back();
        ++pixels;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        left = std::min(left, x);
        right = std::max(right, x);
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            int ny = y + dy, nx = x + dx;
            if (ny < 0 || ny >= height || nx < 0 || nx >= width || !image[ny][nx] || seen[ny][nx]) continue;
            seen[ny][nx] = 1;
            stack.push_back({ny, nx});
          }
      }
      out.emplace_back(pixels, uint32_t(top + 1), uint32_t(bottom + 1), uint32_t(left + 1), uint32_t(right + 1));
    }
  std::sort(out.begin(), out.end());
  return out;
}

int64_t objectPixels(const Bitmap& image) {
  int64_t n = 0;
  for (const auto& line : image)
    for (uint8_t v : line) n += v;
  return n;
}

void expectSameObjects(const Bitmap& image, const char* what) {
  Tracked t = trackImage(image);
  ASSERT_FALSE(t.aborted) << what;
  EXPECT_TRUE(t.labelsValid) << what;
  EXPECT_EQ(t.run->objectPixelTotal, objectPixels(image)) << what;
  EXPECT_EQ(trackedExtents(t), labelledExtents(image)) << what;
  // every record ended, and every object node was given back
  EXPECT_EQ(t.run->liveRecords, 0u) << what;
  EXPECT_EQ(t.run->freeRecords.size(), std::size_t(t.run->recordCount - 1)) << what;
  EXPECT_EQ(t.run->freeObjects.size(), t.run->objects.size() - 1) << what;
}

TEST_F(Tracking, ShapesAreWholeObjects) {
  struct Shape {
    const char* id;
    std::vector<std::string> rows;
  };
  const std::vector<Shape> shapes = {
      {"empty", {"....", "....", "...."}},
      {"diagonal-down-right", {"#....", ".#...", "..#..", "...#."}},
      {"diagonal-down-left", {"....#", "...#.", "..#..", ".#..."}},
      {"u", {"#...#", "#...#", "#...#", "#####"}},
      {"inverted-u", {"#####", "#...#", "#...#", "#...#"}},
      {"inverted-u-uneven", {"######", "#....#", "#...##", "#....."}},
      {"triple-merge", {"#.#.#", "#.#.#", "#####"}},
      {"ring", {".......", ".#####.", ".#...#.", ".#...#.", ".#...#.", ".#####.", "......."}},
      {"w", {"#...#...#", ".#.#.#.#.", "..#...#.."}},
      {"fork-and-rejoin", {"..#..", ".#.#.", "#...#", ".#.#.", "..#.."}},
      {"comb-down", {"#########", "#.#.#.#.#", "#.#.#.#.#"}},
      {"comb-up", {"#.#.#.#.#", "#.#.#.#.#", "#########"}},
      {"two-apart", {"#..#", "#..#", "#..#"}},
      // a branch later merged into a third object (one object of 10 pixels)
      {"branch-merged-elsewhere", {"..#...", ".#.##.", "#....#", "#..#.#", "....#."}},
      {"branch-merged-elsewhere-mirrored", {"...#..", ".##.#.", "#....#", "#.#..#", ".#...."}},
      {"spiral", {"#######", "#.....#", "#.###.#", "#.#.#.#", "#.#...#", "#.#####"}},
  };
  for (const Shape& s : shapes) expectSameObjects(bitmapFromText(s.rows), s.id);
}

// The shape of a branch merged into a third record: one object of ten
// pixels, with its whole bounding box.
TEST_F(Tracking, ABranchMergedIntoAnotherObjectStaysOneObject) {
  Tracked t = trackText({"..#...", ".#.##.", "#....#", "#..#.#", "....#."});
  ASSERT_EQ(t.objects.size(), 1u);
  EXPECT_EQ(t.objects[0].pixelCount, 10);
  EXPECT_EQ(t.objects[0].topLine, 1u);
  EXPECT_EQ(t.objects[0].endLine, 6u);
  EXPECT_EQ(t.objects[0].leftColumn, 1u);
  EXPECT_EQ(t.objects[0].rightColumn, 6u);
}

TEST_F(Tracking, TheRingCountsItsHoleInThePerimeter) {
  Tracked ring = trackText({".......", ".#####.", ".#...#.", ".#...#.", ".#...#.", ".#####.", "......."});
  Tracked filled = trackText({".......", ".#####.", ".#####.", ".#####.", ".#####.", ".#####.", "......."});
  ASSERT_EQ(ring.objects.size(), 1u);
  ASSERT_EQ(filled.objects.size(), 1u);
  EXPECT_EQ(ring.objects[0].pixelCount, 16);
  // the hole is bounded by the centres of the ring's inner pixels, about 8
  // units around
  EXPECT_NEAR(ring.objects[0].perimeter - filled.objects[0].perimeter, 8.0, 1.0);
}

// The two branches of a fork ending on the same line fold into one object.
TEST_F(Tracking, ForkedBranchesEndingTogetherAreOneObject) {
  Tracked t = trackText({"#####", "#...#", "#...#", "....."});
  ASSERT_EQ(t.objects.size(), 1u);
  EXPECT_EQ(t.objects[0].pixelCount, 9);
  EXPECT_EQ(t.run->objectPixelTotal, 9);
}

// Objects that end on one line are reported in the order of their newest
// records: a branch started after the other object makes its object the
// later one, and a branch that ended lines before counts no more.
TEST_F(Tracking, ObjectsEndingOnOneLineComeInTheOrderOfTheirNewestRecords) {
  struct Case {
    const char* id;
    std::vector<std::string> rows;
    std::vector<int64_t> pixels;  // in the order reported
  };
  const Case cases[] = {
      {"the left object's branch is newer", {"###......", "###...#..", "#.#...#..", "#.#...#..", "........."}, {3, 10}},
      {"its branch ended before", {"###......", "###...#..", "#.#...#..", "#.....#..", "#.....#..", "........."},
       {10, 4}},
  };
  for (const Case& c : cases) {
    Tracked t = trackText(c.rows);
    std::vector<int64_t> pixels;
    for (const ObjectMeasures& o : t.objects) pixels.push_back(o.pixelCount);
    EXPECT_EQ(pixels, c.pixels) << c.id;
  }
}

struct Notices {
  static inline std::vector<std::tuple<int, uint32_t, uint32_t>> seen;
  static void hook(NoticeCode code, uint32_t a, uint32_t b, void*) { seen.emplace_back(int(code), a, b); }
};

// A comb of n teeth hanging from one bar: one record and n - 1 branches.
Bitmap comb(int teeth) {
  const int width = 2 * teeth - 1;
  Bitmap image(3, std::vector<uint8_t>(width, 0));
  for (int j = 0; j < width; ++j) image[0][j] = 1;
  for (int j = 0; j < width; j += 2) image[1][j] = image[2][j] = 1;
  return image;
}

// n separate pixels on one line: n new objects at once.
Bitmap dots(int n) {
  Bitmap image(2, std::vector<uint8_t>(2 * n - 1, 0));
  for (int j = 0; j < 2 * n - 1; j += 2) image[0][j] = 1;
  return image;
}

// The stack grows as the image needs it: 16000 objects side by side on
// one line of an image 32001 pixels wide, and a comb of 16000 teeth.
TEST_F(Tracking, TheStackGrowsToTheWidestLines) {
  app.noticeHook = Notices::hook;
  Notices::seen.clear();
  for (auto [make, name] : {std::pair{&dots, "dots"}, {&comb, "comb"}}) {
    SCOPED_TRACE(name);
    const Bitmap image = make(16001);
    ASSERT_EQ(image[0].size(), 32001u);
    Tracked t = trackImage(image);
    EXPECT_FALSE(t.aborted);
    EXPECT_EQ(trackedExtents(t), labelledExtents(image));
  }
  EXPECT_TRUE(Notices::seen.empty());
}

// A lowered limit of 4097 records (ids up to 4096): 4095 open records fit,
// the 4096th raises the collision, and the next image starts afresh.
TEST_F(Tracking, AFullStackReportsTheCollision) {
  app.noticeHook = Notices::hook;
  limitObjectStack(4097);
  for (auto [make, name] : {std::pair{&comb, "comb"}, {&dots, "dots"}}) {
    SCOPED_TRACE(name);
    Notices::seen.clear();
    Bitmap fits = make(4095);
    Tracked t = trackImage(fits);
    EXPECT_FALSE(t.aborted);
    EXPECT_TRUE(Notices::seen.empty());
    EXPECT_EQ(trackedExtents(t), labelledExtents(fits));

    Tracked full = trackImage(make(4096));
    EXPECT_TRUE(full.aborted);
    EXPECT_TRUE(full.run->stackFull);
    EXPECT_EQ(full.run->recordCount, 4096);
    ASSERT_EQ(Notices::seen.size(), 1u);
    EXPECT_EQ(Notices::seen[0], std::make_tuple(int(noticeCollision), 4096u, 1u));

    // the next image starts afresh in the same run
    trackInto(full, bitmapFromText({"..#..", "..#..", "....."}));
    EXPECT_FALSE(full.aborted);
    EXPECT_EQ(full.run->liveRecords, 0u);
    ASSERT_EQ(full.objects.size(), 1u);
    EXPECT_EQ(full.objects[0].pixelCount, 2);
    EXPECT_EQ(full.objects[0].number, 1u);
  }
  limitObjectStack(stackLimit);
}

Bitmap randomImage(std::mt19937& random, int width, int height, double density) {
  std::bernoulli_distribution pixel(density);
  Bitmap image(height, std::vector<uint8_t>(width));
  for (auto& line : image)
    for (auto& v : line) v = pixel(random);
  return image;
}

// Object counts, pixel counts and bounding boxes agree with a whole-image
// labelling on random images, as thresholded and after each binary
// operation (every object is accepted: the filters are off).
TEST_F(Tracking, RandomImagesMatchAWholeImageLabelling) {
  std::mt19937 random(7);
  const double densities[] = {0.15, 0.3, 0.45, 0.6, 0.75};
  int images = 0;
  for (int operation = opNone; operation <= opClosing; ++operation)
    for (double density : densities)
      for (int n = 0; n < 120; ++n) {
        const int width = 1 + int(random() % 40);
        const int height = 2 + int(random() % 39);
        Bitmap image = randomImage(random, width, height, density);
        if (operation != opNone) image = referenceOperation(image, operation, 1 + int(random() % 8));
        std::string what = "operation " + std::to_string(operation) + " density " + std::to_string(density) +
                           " image " + std::to_string(n);
        expectSameObjects(image, what.c_str());
        if (HasFailure()) return;
        ++images;
      }
  EXPECT_EQ(images, 5 * 5 * 120);
}

// Every measure of every object, to the last bit, in the order reported.
std::vector<std::string> measureBits(const Tracked& t) {
  std::vector<std::string> out;
  for (const ObjectMeasures& o : t.objects) {
    char line[400];
    std::snprintf(line, sizeof line, "%u %a %a %a %a %lld %u %u %u %u %d %a %a %a", o.number, o.perimeter, o.area,
                  o.length, o.width, static_cast<long long>(o.pixelCount), o.topLine, o.endLine, o.leftColumn,
                  o.rightColumn, int(o.hasFit), double(o.slope), double(o.intercept), double(o.r2));
    out.push_back(line);
  }
  return out;
}

// The tracker visiting its records in the reverse order and giving the ids
// freed longest ago first (other ids, another order of ends, folds and
// frees) measures every object to the same bits and reports them in the
// same order.
TEST_F(Tracking, MeasuresDoNotDependOnTheOrderOfEvents) {
  std::mt19937 random(11);
  for (int n = 0; n < 600; ++n) {
    const Bitmap image = randomImage(random, 1 + int(random() % 60), 2 + int(random() % 50), 0.2 + 0.1 * (n % 6));
    reverseTrackerOrder(false);
    const Tracked usual = trackImage(image);
    reverseTrackerOrder(true);
    const Tracked reversed = trackImage(image);
    reverseTrackerOrder(false);
    ASSERT_EQ(measureBits(usual), measureBits(reversed)) << "image " << n;
  }
}

}  // namespace
