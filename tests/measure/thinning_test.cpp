// The streamed thinning against the reference, scikit-image's skeletonize
// (Debian's python3-skimage), pixel for pixel on a table of masks: lines at
// many angles and widths, T and X junctions, rings, blobs, one- and
// two-pixel diagonals, objects on the image's border and seeded random
// masks; and a pipeline too short for its objects says so.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/bitrows.h"
#include "measure/thinning.h"
#include "tests/support/bitmaps.h"
#include "tests/support/fixtures.h"

namespace {

// Runs masks row by row through the streamed thinning and compares the rows it hands back with the
// output of a Python script. The masks go both ways: as text to the script and as packed rows to
// the thinning, whose callback gathers the skeleton in a result passed as its user pointer. A run
// begins the thinning, feeds each row, finishes it, and only then reads the unfinished flag. A
// second test needs no Python and tries a thick bar and empty input.
struct Thinned {
  Bitmap skeleton;
  bool unfinished = false;
  uint32_t rowsInOrder = 0;  // rows delivered in order 1, 2, ...
};

// Row callback for thinRow and finishThinning; user must be a Thinned whose skeleton already has
// one line per mask row. Rows count from 1, and at() throws for 0 or a row beyond the mask.
void collect(void* user, uint32_t row, const uint8_t* bytes) {
  Thinned& t = *static_cast<Thinned*>(user);
  // Reaches the mask's height only if rows 1 to height come in rising order: rows 1, 3, 2 leave it
  // at 2.
  if (row == t.rowsInOrder + 1) ++t.rowsInOrder;
  std::vector<uint8_t>& line = t.skeleton.at(row - 1);
  for (std::size_t c = 0; c < line.size(); ++c) line[c] = bytes[c + 1];
}

Thinned thin(const Bitmap& mask, int pairs) {
  const uint32_t width = mask.empty() ? 0 : uint32_t(mask[0].size());
  Thinned result;
  result.skeleton.assign(mask.size(), std::vector<uint8_t>(width, 0));
  Thinning t;
  EXPECT_TRUE(beginThinning(t, width, pairs));
  // Pixels go to entries 1 to width; the entries at both ends are never written and stay 0.
  std::vector<uint16_t> line(width + 2, 0);
  std::vector<uint64_t> packed(bitRowWords(width));
  for (const std::vector<uint8_t>& row : mask) {
    for (uint32_t c = 0; c < width; ++c) line[c + 1] = row[c];
    packLine(line.data(), width, packed.data());
    thinRow(t, packed.data(), collect, &result);
  }
  finishThinning(t, collect, &result);
  result.unfinished = t.unfinished;
  return result;
}

// A mask of width x height with every pixel within half a width of the
// segment (x0, y0)-(x1, y1) set.
void drawSegment(Bitmap& m, double x0, double y0, double x1, double y1, double thickness) {
  const double dx = x1 - x0, dy = y1 - y0, length2 = dx * dx + dy * dy;
  for (std::size_t y = 0; y < m.size(); ++y)
    for (std::size_t x = 0; x < m[y].size(); ++x) {
      // Nearest point along the segment, 0 at its start and 1 at its end. The clamp below gives
      // round ends, and a segment of no length uses its start point instead of dividing by zero.
      double t = length2 > 0 ? ((double(x) - x0) * dx + (double(y) - y0) * dy) / length2 : 0;
      t = std::fmax(0, std::fmin(1, t));
      const double ex = x0 + t * dx - double(x), ey = y0 + t * dy - double(y);
      // Squares are compared, so no root is needed: 3.5 wide takes centres up to 1.75 away, as
      // 3.0625. Pixels are only ever set, which lets two calls on one mask draw a T or an X.
      if (ex * ex + ey * ey <= thickness * thickness / 4) m[y][x] = 1;
    }
}

Bitmap blank(std::size_t width, std::size_t height) { return Bitmap(height, std::vector<uint8_t>(width, 0)); }

// The masks of the comparison, each with a name.
std::vector<std::pair<std::string, Bitmap>> masks() {
  std::vector<std::pair<std::string, Bitmap>> all;
  for (int degrees = 0; degrees < 180; degrees += 15)
    for (double thickness : {1.0, 2.0, 3.5, 6.0, 11.0}) {
      Bitmap m = blank(48, 40);
      const double a = degrees * M_PI / 180, r = 17;
      // The line reaches 17 pixels either way from the centre. Upright and 11 wide, it would run
      // from -2.5 to 42.5 on 40 rows, so it is cut off by the image's border.
      drawSegment(m, 24 - r * std::cos(a), 20 - r * std::sin(a), 24 + r * std::cos(a), 20 + r * std::sin(a), thickness);
      all.push_back({"line " + std::to_string(degrees) + " deg, " + std::to_string(thickness) + " wide", m});
    }
  for (double thickness : {1.0, 3.0, 5.0}) {
    Bitmap t = blank(40, 36), x = blank(40, 36);
    drawSegment(t, 4, 8, 36, 8, thickness);
    drawSegment(t, 20, 8, 20, 32, thickness);
    drawSegment(x, 4, 4, 36, 32, thickness);
    drawSegment(x, 4, 32, 36, 4, thickness);
    all.push_back({"T " + std::to_string(thickness), t});
    all.push_back({"X " + std::to_string(thickness), x});
  }
  for (double outer : {6.0, 10.0, 15.0}) {
    Bitmap ring = blank(34, 34), disk = blank(34, 34);
    for (int y = 0; y < 34; ++y)
      for (int x = 0; x < 34; ++x) {
        const double d = std::hypot(x - 16.5, y - 16.3);
        // A band about 3 pixels wide. Even the radius of 15 spans only 1.3 to 31.3 down the 34
        // rows, so background is left all round.
        ring[y][x] = d <= outer && d >= outer - 3;
        disk[y][x] = d <= outer;
      }
    all.push_back({"ring " + std::to_string(outer), ring});
    all.push_back({"blob " + std::to_string(outer), disk});
  }
  all.push_back({"diagonals", bitmapFromText({"#.......##......", ".#.......##.....", "..#.......##....",
                                              "...#.......##...", "....#.......##..", ".....#.......##."})});
  // objects on the border: the image's edge is background beyond
  all.push_back({"border", bitmapFromText({"########", "########", "##....##", "##....##", "########"})});
  all.push_back({"one pixel", bitmapFromText({"#"})});
  all.push_back({"full", Bitmap(12, std::vector<uint8_t>(9, 1))});
  std::mt19937 random(20261230);
  for (int k = 0; k < 40; ++k) {
    // Widths run from 30 to 69 and heights from 25 to 31, so the widest masks need more than one
    // 64-bit word a row. The density climbs from 0.2 to 0.785.
    Bitmap m = blank(30 + k, 25 + k % 7);
    const double density = 0.2 + 0.015 * k;
    for (auto& row : m)
      for (auto& pixel : row) pixel = std::uniform_real_distribution<double>(0, 1)(random) < density;
    all.push_back({"random " + std::to_string(k), m});
  }
  return all;
}

// The masks as text for the reference: "W H" and one line of 0s and 1s a row.
std::string asText(const std::vector<std::pair<std::string, Bitmap>>& all) {
  std::string text;
  for (const auto& [name, m] : all) {
    // The name is left out, so results are matched by order alone. The script splits at white
    // space: a mask of H rows makes H + 2 words. m[0] needs at least one row.
    text += std::to_string(m[0].size()) + " " + std::to_string(m.size()) + "\n";
    for (const auto& row : m) {
      for (uint8_t v : row) text += v ? '1' : '0';
      text += "\n";
    }
  }
  return text;
}

}  // namespace

TEST(Thinning, EqualsTheReferencePixelForPixel) {
  if (fixtures::run("/usr/bin/python3 -c 'import skimage' 2>/dev/null") != 0) GTEST_SKIP() << "python3-skimage is missing";
  fixtures::TempDir dir;
  const auto all = masks();
  fixtures::writeFile(dir.file("masks.txt"), asText(all));
  fixtures::writeFile(dir.file("thin.py"),
                      "import sys, numpy\n"
                      "from skimage.morphology import skeletonize\n"
                      "lines = open(sys.argv[1]).read().split()\n"
                      "at = 0\n"
                      "while at < len(lines):\n"
                      "    w, h = int(lines[at]), int(lines[at + 1]); at += 2\n"
                      "    m = numpy.array([[c == '1' for c in lines[at + k]] for k in range(h)]); at += h\n"
                      "    s = skeletonize(m)\n"
                      "    print(w, h)\n"
                      "    for row in s: print(''.join('1' if v else '0' for v in row))\n");
  ASSERT_EQ(0, fixtures::run("/usr/bin/python3 " + dir.file("thin.py") + " " + dir.file("masks.txt") + " > " +
                             dir.file("reference.txt")));
  const std::vector<std::string> reference = fixtures::words(fixtures::readFile(dir.file("reference.txt")));
  std::size_t at = 0;
  for (const auto& [name, mask] : all) {
    SCOPED_TRACE(name);
    ASSERT_LT(at + 2, reference.size() + 1);
    const std::size_t height = std::stoul(reference[at + 1]);
    at += 2;
    std::vector<std::string> expected(reference.begin() + long(at), reference.begin() + long(at + height));
    at += height;
    const Thinned t = thin(mask, thinningPairsFor(48));  // thicker than any mask here
    EXPECT_FALSE(t.unfinished);
    EXPECT_EQ(mask.size(), t.rowsInOrder);
    std::vector<std::string> got;
    for (const auto& row : t.skeleton) {
      std::string text;
      for (uint8_t v : row) text += v ? '1' : '0';
      got.push_back(text);
    }
    EXPECT_EQ(expected, got);
  }
}

TEST(Thinning, TooShortForItsObjectsSaysSo) {
  Bitmap bar = Bitmap(30, std::vector<uint8_t>(60, 0));
  for (std::size_t y = 5; y < 25; ++y)
    for (std::size_t x = 5; x < 55; ++x) bar[y][x] = 1;  // 20 pixels thick
  // Three pairs cannot finish a bar 20 pixels thick, while the number computed for 20 can.
  EXPECT_TRUE(thin(bar, 3).unfinished);
  EXPECT_FALSE(thin(bar, thinningPairsFor(20)).unfinished);
  // an empty mask and an empty image give nothing, and end
  EXPECT_FALSE(thin(Bitmap(5, std::vector<uint8_t>(5, 0)), 2).unfinished);
  // With no rows, thin() goes straight from beginning to finishing at width 0; a row delivered all
  // the same would make at() throw in collect().
  EXPECT_TRUE(thin(Bitmap(), 2).skeleton.empty());
}
