// The root traits through the tracker: each object's skeleton length,
// tips, branch points, mean and largest local diameter as the traits find
// them in the one streaming pass, against the same sums taken
// over the whole image at once from the references (scikit-image's
// skeleton, SciPy's distance transform and 8-connected labels), on a
// generated image of crossing, branching and separate thick curves and
// small specks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tests/support/bitmaps.h"
#include "tests/support/fixtures.h"
#include "tests/traits/traits_support.h"
#include "traits/roottraits.h"

namespace {

const char* const drawing =
    "import sys, numpy\n"
        "from skimage.morphology import skeletonize\n"
    "from scipy import ndimage\n"
    "rng = numpy.random.default_rng(11)\n"
    "h, w = 420, 380\n"
    "yy, xx = numpy.mgrid[0:h, 0:w]\n"
    "m = numpy.zeros((h, w), bool)\n"
    "for k in range(9):\n"
    "    x, y, a = rng.uniform(20, w - 20), rng.uniform(20, h - 20), rng.uniform(0, 6.3)\n"
    "    width = rng.uniform(2.5, 13)\n"
    "    for step in range(160):\n"
    "        a += rng.normal(0, 0.08)\n"
    "        x, y = x + 1.5 * numpy.cos(a), y + 1.5 * numpy.sin(a)\n"
    "        m |= (xx - x) ** 2 + (yy - y) ** 2 <= (width / 2) ** 2\n"
    "m |= rng.uniform(0, 1, (h, w)) < 0.0015\n"
    "open(sys.argv[1], 'w').write(''.join(''.join('#' if v else '.' for v in r) + '\\n' for r in m))\n"
    "p = numpy.pad(m, 1)\n"
    "s = skeletonize(p)\n"
    "r2 = numpy.rint(ndimage.distance_transform_edt(p) ** 2)\n"
    "labels, n = ndimage.label(p, structure=numpy.ones((3, 3)))\n"
    "def at(dy, dx): return numpy.roll(numpy.roll(s, -dy, 0), -dx, 1)\n"
    "length = numpy.zeros(p.shape); degree = numpy.zeros(p.shape, int)\n"
    "for dy, dx in ((0, 1), (1, 0), (0, -1), (-1, 0)):\n"
    "    length += at(dy, dx); degree += at(dy, dx)\n"
    "for dy, dx in ((1, 1), (1, -1), (-1, 1), (-1, -1)):\n"
    "    linked = at(dy, dx) & ~at(dy, 0) & ~at(0, dx)\n"
    "    length += numpy.sqrt(2) * linked; degree += linked\n"
    "share = length / 2\n"
    "d = 2 * numpy.sqrt(numpy.maximum(r2, 1) - 0.25)\n"
    "for k in range(1, n + 1):\n"
    "    o = labels == k; ys, xs = numpy.nonzero(o); sk = o & s\n"
    "    print(o.sum(), ys.min(), ys.max(), xs.min(), xs.max(), share[sk].sum(), (degree[sk] == 1).sum(),\n"
    "          (degree[sk] >= 3).sum(), (d * share)[sk].sum(), d[sk].max() if sk.any() else 0)\n";

}  // namespace

TEST(Traits, EachObjectsSumsEqualTheWholeImagesReferences) {
  if (fixtures::run("/usr/bin/python3 -c 'import skimage, scipy' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-skimage or python3-scipy is missing";
  fixtures::TempDir dir;
  fixtures::writeFile(dir.file("draw.py"), drawing);
  const std::string image = dir.file("curves.txt");
  ASSERT_EQ(0, fixtures::run("/usr/bin/python3 " + dir.file("draw.py") + " " + image + " > " + dir.file("ref.txt")));
  // the reference objects by their pixel count and box (1-based lines and columns)
  std::map<std::vector<long>, std::vector<double>> reference;
  const std::vector<std::string> words = fixtures::words(fixtures::readFile(dir.file("ref.txt")));
  ASSERT_EQ(0u, words.size() % 10);
  for (std::size_t at = 0; at < words.size(); at += 10) {
    std::vector<long> key;
    for (int k = 0; k < 5; ++k) key.push_back(std::stol(words[at + k]));
    std::vector<double> sums;
    for (int k = 5; k < 10; ++k) sums.push_back(std::stod(words[at + k]));
    reference[key] = sums;
  }

  TraitSettings settings;
  settings.edges = {4, 8};
  settings.largestDiameter = 40;
  settings.pixelSize = 1;
  const TraitsPass pass = traceTraits(bitmapFromText(fixtures::lines(fixtures::readFile(image))), settings);
  ASSERT_TRUE(pass.started);
  ASSERT_EQ(pass.objectCount, pass.found.size());
  EXPECT_EQ(reference.size(), pass.found.size());
  double classLengths = 0;
  uint32_t number = 0;
  for (const FoundTraits& f : pass.found) {
    const ObjectMeasures& o = f.object;
    EXPECT_EQ(++number, o.number);  // in the order the tracker accepted them
    // endLine is the line the object ended on, one below its last
    const std::vector<long> key = {long(o.pixelCount), long(o.topLine), long(o.endLine) - 1, long(o.leftColumn),
                                   long(o.rightColumn)};
    SCOPED_TRACE("object " + std::to_string(o.number) + " of " + std::to_string(o.pixelCount) + " pixels");
    ASSERT_EQ(1u, reference.count(key)) << "lines " << key[1] << " to " << key[2] << ", columns " << key[3] << " to "
                                         << key[4];
    const std::vector<double>& r = reference[key];
    EXPECT_FALSE(f.traits.refused);
    EXPECT_NEAR(r[0], f.traits.skeletonLength, 1e-9);
    EXPECT_EQ(uint32_t(r[1]), f.traits.tips);
    EXPECT_EQ(uint32_t(r[2]), f.traits.branchPoints);
    if (r[0] > 0) {
      EXPECT_NEAR(r[3] / r[0], f.traits.meanDiameter, 1e-9);
      EXPECT_NEAR(r[4], f.traits.largestDiameter, 1e-9);
    }
    for (int k = 0; k < f.traits.classes; ++k) classLengths += f.traits.length[k];
  }
  // the class lengths share out the image's Total Length
  EXPECT_NEAR(pass.totalLength, classLengths, 1e-9 * pass.totalLength);
}

// A terminal branch up to --prune long goes, once, before anything is
// measured, the link into its branch point counted; a path without a branch
// point stays whatever its length.
TEST(Traits, PruningRemovesShortTerminalBranchesOnce) {
  // a line of 11 with stubs of 2 and 4 below it, and a short separate line
  const Bitmap image = bitmapFromText({"...............", ".###########...", "...#.....#.....", "...#.....#.....",
                                       ".........#.....", ".........#.....", "...............", "..........###..",
                                       "..............."});
  struct Case {
    uint32_t prune;
    uint32_t tips, branchPoints;
    double length;
  };
  // unpruned: the line's two ends and the stubs' ends, the two joints. Its
  // arms and the first stub are 2 long: pruned at 2, they leave the first
  // joint as a tip and the second as a pixel of degree 2; at 4 the second
  // stub goes too
  const Case cases[] = {{0, 4, 2, 16}, {1, 4, 2, 16}, {2, 2, 0, 10}, {4, 2, 0, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE("prune " + std::to_string(c.prune));
    TraitSettings settings;
    settings.largestDiameter = 10;
    settings.prune = c.prune;
    const TraitsPass pass = traceTraits(image, settings);
    const std::vector<FoundTraits>& found = pass.found;
    ASSERT_EQ(2u, found.size());
    const Traits& branched = found[0].object.pixelCount > 5 ? found[0].traits : found[1].traits;
    const Traits& single = found[0].object.pixelCount > 5 ? found[1].traits : found[0].traits;
    EXPECT_EQ(c.tips, branched.tips);
    EXPECT_EQ(c.branchPoints, branched.branchPoints);
    EXPECT_NEAR(c.length, branched.skeletonLength, 1e-12);
    // the short line has no branch point: never pruned
    EXPECT_EQ(2u, single.tips);
    EXPECT_NEAR(2, single.skeletonLength, 1e-12);
  }
}

namespace {

// Bars of these thicknesses and 60 long, each beside the others with 4
// columns between them, centred on the rows of an image 4 rows taller than
// the thickest.
Bitmap bars(const std::vector<uint32_t>& thickness) {
  uint32_t tallest = 0;
  for (uint32_t t : thickness) tallest = std::max(tallest, t);
  Bitmap image(tallest + 4, std::vector<uint8_t>(thickness.size() * 64 + 4, 0));
  for (std::size_t k = 0; k < thickness.size(); ++k)
    for (uint32_t y = 2 + (tallest - thickness[k]) / 2; y < 2 + (tallest + thickness[k]) / 2; ++y)
      for (std::size_t x = 4 + 64 * k; x < 64 + 64 * k; ++x) image[y][x] = 1;
  return image;
}

}  // namespace

// An object is refused when its largest local diameter d = 2 sqrt(r^2 - 1/4)
// exceeds the largest diameter resolved, and only then: a bar of 19 rows
// (r 10, d 19.97) is beyond 19, one of 18 (d 17.97) is not, also beyond
// 17.9; and a thin bar in the same rows as a refused one keeps its traits.
TEST(Traits, TheLargestDiameterHoldsBothWaysAndPerObject) {
  struct Case {
    std::vector<uint32_t> thickness;
    double largest;
    std::vector<bool> refused;
  };
  const Case cases[] = {{{19}, 19, {true}},  {{18}, 19, {false}},           {{19}, 20, {false}},
                        {{18}, 17.9, {true}}, {{3, 30, 5}, 10, {false, true, false}}, {{5}, 10, {false}}, {{30}, 10, {true}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("largest " + std::to_string(c.largest) + ", first bar " + std::to_string(c.thickness[0]));
    TraitSettings settings;
    settings.largestDiameter = c.largest;
    TraitsPass pass = traceTraits(bars(c.thickness), settings);
    ASSERT_TRUE(pass.started);
    ASSERT_EQ(c.refused.size(), pass.found.size());
    std::sort(pass.found.begin(), pass.found.end(), [](const FoundTraits& a, const FoundTraits& b) {
      return a.object.leftColumn < b.object.leftColumn;
    });
    uint32_t refused = 0;
    for (std::size_t k = 0; k < pass.found.size(); ++k) {
      EXPECT_EQ(c.refused[k], pass.found[k].traits.refused) << "bar " << k;
      refused += c.refused[k];
    }
    EXPECT_EQ(refused, pass.image.refusedObjects);
  }
}

// Whatever the largest diameter asks in pixels (a huge one, a tiny pixel),
// it is clamped to the 510 pixels resolved before the pipelines are sized.
TEST(Traits, TheLargestDiameterIsClampedBeforeItIsSized) {
  for (const double pixel : {1.0, 1e-300}) {
    TraitSettings settings;
    settings.largestDiameter = 1e12;
    settings.pixelSize = pixel;
    EXPECT_NE(nullptr, beginTraits(settings, 300)) << pixel;
  }
}

// The image's mean diameter comes from its objects, also when each one's
// skeleton vanished (two-pixel diagonals) and it went whole into the class
// of its lumped width (single pixels: no link).
TEST(Traits, TheImagesMeanDiameterComesFromItsObjects) {
  TraitSettings settings;
  settings.largestDiameter = 10;
  const TraitsPass pass = traceTraits(bitmapFromText({"......", ".#..#.", "......"}), settings);
  ASSERT_EQ(2u, pass.found.size());
  const Traits& one = pass.found[0].traits;
  EXPECT_EQ(0, one.skeletonLength);
  EXPECT_GT(one.meanDiameter, 0);
  EXPECT_NEAR(one.meanDiameter, pass.image.meanDiameter, 1e-12);
}
