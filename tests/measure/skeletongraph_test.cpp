// The skeleton's links, tips, branch points and length on small cases by
// hand, and the local diameter on wires drawn at 600 dpi (NumPy,
// antialiased, with mild noise) against their drawn diameters.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/bitrows.h"
#include "measure/distance.h"
#include "measure/skeletongraph.h"
#include "measure/thinning.h"
#include "tests/support/bitmaps.h"
#include "tests/support/fixtures.h"

namespace {

struct GraphTotals {
  uint32_t tips = 0, branchPoints = 0;
  double length = 0;
};

// The links of a whole skeleton given as a bitmap.
GraphTotals graphOf(const Bitmap& skeleton) {
  GraphTotals totals;
  const std::size_t width = skeleton.empty() ? 0 : skeleton[0].size();
  std::vector<std::vector<uint8_t>> padded(skeleton.size() + 2, std::vector<uint8_t>(width + 2, 0));
  for (std::size_t y = 0; y < skeleton.size(); ++y)
    for (std::size_t x = 0; x < width; ++x) padded[y + 1][x + 1] = skeleton[y][x];
  for (std::size_t y = 1; y <= skeleton.size(); ++y)
    for (uint32_t x = 1; x <= width; ++x) {
      if (padded[y][x] == 0) continue;
      const SkeletonLinks links = skeletonLinks(padded[y - 1].data(), padded[y].data(), padded[y + 1].data(), x);
      totals.tips += links.degree == 1;
      totals.branchPoints += links.degree >= 3;
      totals.length += links.share;
    }
  return totals;
}

}  // namespace

TEST(SkeletonGraph, LinksTipsAndBranchPoints) {
  struct Case {
    const char* id;
    std::vector<std::string> skeleton;
    uint32_t tips, branchPoints;
    double length;
  };
  const double r2 = std::sqrt(2.0);
  const Case cases[] = {
      {"a point", {"#"}, 0, 0, 0},
      {"a row", {"#####"}, 2, 0, 4},
      {"a diagonal", {"#...", ".#..", "..#.", "...#"}, 2, 0, 3 * r2},
      // the diagonal of a corner is the path through the corner pixel
      {"a corner", {"##", ".#"}, 2, 0, 2},
      {"a staircase", {"##..", ".##.", "..##"}, 2, 0, 5},
      {"a T", {"#####", "..#..", "..#.."}, 3, 1, 6},
      {"an X", {"#...#", ".#.#.", "..#..", ".#.#.", "#...#"}, 4, 1, 8 * r2},
      {"a ring", {".##.", "#..#", "#..#", ".##."}, 0, 0, 4 + 4 * r2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const GraphTotals t = graphOf(bitmapFromText(c.skeleton));
    EXPECT_EQ(c.tips, t.tips);
    EXPECT_EQ(c.branchPoints, t.branchPoints);
    EXPECT_NEAR(c.length, t.length, 1e-12);
  }
}

namespace {

struct WireImage {
  Bitmap mask;
  double diameter = 0;  // drawn, in pixels
};

void keepSkeletonRow(void* user, uint32_t row, const uint8_t* bytes) {
  Bitmap& skeleton = *static_cast<Bitmap*>(user);
  for (std::size_t x = 0; x < skeleton[row - 1].size(); ++x) skeleton[row - 1][x] = bytes[x + 1];
}

void keepDistanceRow(void* user, uint32_t row, const uint32_t* squared, const uint32_t*, std::size_t) {
  auto& distances = *static_cast<std::vector<std::vector<uint32_t>>*>(user);
  for (std::size_t x = 0; x < distances[row - 1].size(); ++x) distances[row - 1][x] = squared[x + 1];
}

// The length-weighted mean of the local diameter over the skeleton.
double meanDiameter(const Bitmap& mask) {
  const uint32_t width = uint32_t(mask[0].size()), height = uint32_t(mask.size());
  Bitmap skeleton(height, std::vector<uint8_t>(width, 0));
  std::vector<std::vector<uint32_t>> squared(height, std::vector<uint32_t>(width, 0));
  Thinning thinning;
  DistanceRows distances;
  EXPECT_TRUE(beginThinning(thinning, width, thinningPairsFor(64)));
  EXPECT_TRUE(beginDistances(distances, width, 64));
  std::vector<uint16_t> line(width + 2, 0);
  std::vector<uint64_t> packed(bitRowWords(width));
  for (const auto& row : mask) {
    for (uint32_t x = 0; x < width; ++x) line[x + 1] = row[x];
    packLine(line.data(), width, packed.data());
    thinRow(thinning, packed.data(), keepSkeletonRow, &skeleton);
    distanceRow(distances, packed.data(), keepDistanceRow, &squared);
  }
  finishThinning(thinning, keepSkeletonRow, &skeleton);
  finishDistances(distances, keepDistanceRow, &squared);
  EXPECT_FALSE(thinning.unfinished);
  std::vector<std::vector<uint8_t>> padded(height + 2, std::vector<uint8_t>(width + 2, 0));
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) padded[y + 1][x + 1] = skeleton[y][x];
  double weighted = 0, shares = 0;
  for (uint32_t y = 1; y <= height; ++y)
    for (uint32_t x = 1; x <= width; ++x) {
      if (padded[y][x] == 0) continue;
      const SkeletonLinks links = skeletonLinks(padded[y - 1].data(), padded[y].data(), padded[y + 1].data(), x);
      weighted += localDiameter(squared[y - 1][x - 1]) * links.share;
      shares += links.share;
    }
  return shares > 0 ? weighted / shares : 0;
}

}  // namespace

TEST(SkeletonGraph, LocalDiameterOnWiresAt600Dpi) {
  if (fixtures::run("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0) GTEST_SKIP() << "python3-numpy is missing";
  fixtures::TempDir dir;
  // each wire: a straight segment at an angle (round ends), or a quarter
  // circle (flat ends), at least 10 diameters long; grey 40 on 225 with
  // noise of 4 grey levels, drawn by its coverage of 4 x 4 (2 x 2 for the
  // thick ones) subpixels; the mask is what is darker than the middle grey
  fixtures::writeFile(dir.file("wires.py"),
                      "import sys, numpy\n"
                      "rng = numpy.random.default_rng(7)\n"
                      "ppmm = 600 / 25.4\n"
                      "def draw(n, d, near, ss):\n"
                      "    yy, xx = numpy.mgrid[0:n * ss, 0:n * ss]\n"
                      "    yy = (yy + 0.5) / ss - 0.5; xx = (xx + 0.5) / ss - 0.5\n"
                      "    c = (near(xx, yy) <= d / 2).reshape(n, ss, n, ss).mean(axis=(1, 3))\n"
                      "    return 225 - 185 * c + rng.normal(0, 4, (n, n))\n"
                      "def segment(n, a):\n"
                      "    x0, y0 = n / 2 - 0.38 * n * numpy.cos(a), n / 2 - 0.38 * n * numpy.sin(a)\n"
                      "    dx, dy = 0.76 * n * numpy.cos(a), 0.76 * n * numpy.sin(a)\n"
                      "    def near(x, y):\n"
                      "        t = numpy.clip(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0, 1)\n"
                      "        return numpy.hypot(x0 + t * dx - x, y0 + t * dy - y)\n"
                      "    return near\n"
                      "def arc(n):\n"
                      "    def near(x, y):\n"
                      "        r = numpy.hypot(x - 0.06 * n, y - 0.06 * n)\n"
                      "        return numpy.where((x >= 0.06 * n) & (y >= 0.06 * n), numpy.abs(r - 0.72 * n), 1e9)\n"
                      "    return near\n"
                      "for mm in (0.25, 0.5, 1.0, 2.0):\n"
                      "    d = mm * ppmm\n"
                      "    n = max(320, int(14 * d))\n"
                      "    for name, near in (('7 deg', segment(n, 0.12)), ('33 deg', segment(n, 0.58)),\n"
                      "                       ('71 deg', segment(n, 1.24)), ('arc', arc(n))):\n"
                      "        g = draw(n, d, near, 4 if d < 20 else 2) < 132.5\n"
                      "        print(mm, d, n, name.replace(' ', '_'))\n"
                      "        for row in g: print(''.join('1' if v else '0' for v in row))\n");
  ASSERT_EQ(0, fixtures::run("/usr/bin/python3 " + dir.file("wires.py") + " > " + dir.file("wires.txt")));
  const std::vector<std::string> words = fixtures::words(fixtures::readFile(dir.file("wires.txt")));
  std::size_t at = 0;
  while (at + 4 <= words.size()) {
    const std::string id = words[at] + " mm " + words[at + 3];
    const double diameter = std::stod(words[at + 1]);
    const int size = std::stoi(words[at + 2]);
    at += 4;
    Bitmap mask;
    for (int row = 0; row < size; ++row) {
      std::vector<uint8_t> line;
      for (char c : words.at(at++)) line.push_back(c == '1');
      mask.push_back(line);
    }
    SCOPED_TRACE(id);
    // a flat end forks the skeleton towards its two corners, and the fork's
    // pixels lie nearer the background: on the thickest arc, 16 diameters
    // long, they take 3.3 % off the mean (pruning is what removes them)
    const bool flatEnds = id.find("arc") != std::string::npos;
    EXPECT_NEAR(1.0, meanDiameter(mask) / diameter, flatEnds ? 0.04 : 0.02);
  }
  EXPECT_EQ(words.size(), at);
}
