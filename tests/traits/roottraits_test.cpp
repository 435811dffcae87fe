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
    "    width = rng.uniform(2.5, 13) if k > 0 else 34  # one with many distances (r^2 to 289)\n"
    "    for step in range(160):\n"
    "        a += rng.normal(0, 0.08)\n"
    "        x, y = x + 1.5 * numpy.cos(a), y + 1.5 * numpy.sin(a)\n"
    "        m |= (xx - x) ** 2 + (yy - y) ** 2 <= (width / 2) ** 2\n"
    "m |= rng.uniform(0, 1, (h, w)) < 0.0015\n"
    "open(sys.argv[1], 'w').write(''.join(''.join('#' if v else '.' for v in r) + '\\n' for r in m))\n"
    "p = numpy.pad(m, 1)\n"
    "# one-pixel holes (four object neighbours) are filled for the skeleton and the distances\n"
    "def near(dy, dx): return numpy.roll(numpy.roll(p, dy, 0), dx, 1)\n"
    "f = p | (near(1, 0) & near(-1, 0) & near(0, 1) & near(0, -1))\n"
    "s = skeletonize(f)\n"
    "r2 = numpy.rint(ndimage.distance_transform_edt(f) ** 2)\n"
    "labels, n = ndimage.label(f, structure=numpy.ones((3, 3)))\n"
    "def at(dy, dx): return numpy.roll(numpy.roll(s, -dy, 0), -dx, 1)\n"
    "length = numpy.zeros(p.shape); degree = numpy.zeros(p.shape, int)\n"
    "for dy, dx in ((0, 1), (1, 0), (0, -1), (-1, 0)):\n"
    "    length += at(dy, dx); degree += at(dy, dx)\n"
    "for dy, dx in ((1, 1), (1, -1), (-1, 1), (-1, -1)):\n"
    "    linked = at(dy, dx) & ~at(dy, 0) & ~at(0, dx)\n"
    "    length += numpy.sqrt(2) * linked; degree += linked\n"
    "share = length / 2\n"
    "d = 2 * numpy.sqrt(numpy.maximum(r2, 1) - 0.25)\n"
    "# crossings: a pixel of degree 4, or those of degree 3 of one object each\n"
    "# within the larger local diameter of the first such before it in raster order\n"
    "plain = s & (degree >= 3); cross = numpy.zeros(p.shape, int); active = []\n"
    "for y, x in zip(*numpy.nonzero(plain)):\n"
    "    if degree[y, x] == 4: plain[y, x] = False; cross[y, x] = 1\n"
    "    if degree[y, x] != 3: continue\n"
    "    for o in active:\n"
    "        if o[1] + 41 >= y and (x - o[0]) ** 2 + (y - o[1]) ** 2 <= max(d[y, x], o[2]) ** 2 and o[3] == labels[y, x]:\n"
    "            plain[y, x] = plain[o[1], o[0]] = False; cross[y, x] = 0 if o[4] else 1; o[4] = True; break\n"
    "    active.append([x, y, d[y, x], labels[y, x], not plain[y, x]])\n"
    "for k in range(1, n + 1):\n"
    "    o = labels == k; ys, xs = numpy.nonzero(o); sk = o & s; o = o & p\n"
    "    order = numpy.argsort(r2[sk], kind='stable'); cum = numpy.cumsum(share[sk][order])\n"
    "    median = d[sk][order][numpy.searchsorted(cum, cum[-1] / 2)] if cum.size and cum[-1] > 0 else 0\n"
    "    print(o.sum(), ys.min(), ys.max(), xs.min(), xs.max(), share[sk].sum(), (degree[sk] == 1).sum(),\n"
    "          plain[sk].sum(), (d * share)[sk].sum(), d[sk].max() if sk.any() else 0, median, cross[sk].sum())\n";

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
  ASSERT_EQ(0u, words.size() % 12);
  for (std::size_t at = 0; at < words.size(); at += 12) {
    std::vector<long> key;
    for (int k = 0; k < 5; ++k) key.push_back(std::stol(words[at + k]));
    std::vector<double> sums;
    for (int k = 5; k < 12; ++k) sums.push_back(std::stod(words[at + k]));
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
    EXPECT_EQ(uint32_t(r[6]), f.traits.crossings);
    if (r[0] > 0) {
      EXPECT_NEAR(r[3] / r[0], f.traits.meanDiameter, 1e-9);
      EXPECT_NEAR(r[4], f.traits.largestDiameter, 1e-9);
      EXPECT_NEAR(r[5], f.traits.medianDiameter, 1e-9);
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
// 17.9; and a thin bar in the same rows as a refused one keeps its traits,
// as does the image, the sums over its traced objects.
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
    // the image's traits are the traced objects' sums, and it counts the others
    uint32_t refused = 0;
    double untracedLength = 0, tracedLength = 0, imageLength = 0;
    for (std::size_t k = 0; k < pass.found.size(); ++k) {
      const FoundTraits& f = pass.found[k];
      EXPECT_EQ(c.refused[k], f.traits.refused) << "bar " << k;
      refused += c.refused[k];
      (c.refused[k] ? untracedLength : tracedLength) += f.object.length;
      EXPECT_EQ(c.refused[k] ? f.object.length : 0, f.traits.untracedLength);
    }
    for (int k = 0; k < pass.image.classes; ++k) imageLength += pass.image.length[k];
    EXPECT_FALSE(pass.image.refused);
    EXPECT_EQ(refused, pass.image.untracedObjects);
    EXPECT_NEAR(untracedLength, pass.image.untracedLength, 1e-9);
    EXPECT_NEAR(tracedLength, imageLength, 1e-9);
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

namespace {

// A band 80 pixels long: at 45 degrees as runs of `width` pixels, each row
// one column on (down-right or down-left), or at `degrees` as the pixels
// whose centres lie within width / 2 of a segment.
Bitmap band(double degrees, uint32_t width, int staircase) {
  const uint32_t size = 80 + 2 * width + 8;
  Bitmap image(size, std::vector<uint8_t>(size, 0));
  if (staircase != 0) {
    for (uint32_t i = 0; i < 80; ++i)
      for (uint32_t k = 0; k < width; ++k) image[4 + i][staircase > 0 ? 4 + i + k : size - 5 - i - k] = 1;
    return image;
  }
  const double a = degrees * 3.14159265358979 / 180, c = size / 2.0;
  const double dx = std::cos(a), dy = std::sin(a);
  for (uint32_t y = 0; y < size; ++y)
    for (uint32_t x = 0; x < size; ++x) {
      const double px = x - c, py = y - c;
      const double along = std::clamp(px * dx + py * dy, -40.0, 40.0);
      const double ex = px - along * dx, ey = py - along * dy;
      image[y][x] = ex * ex + ey * ey <= width * width / 4.0;
    }
  return image;
}

}  // namespace

// A band at any angle, thinner than the largest diameter resolved but
// longer than it in rows, keeps its traits: also at 45 degrees with runs of
// even width, whose last two-pixel staircase the pairs of subiterations
// take off one pixel a pair along the whole length.
TEST(Traits, BandsAtEveryAngleAreTraced) {
  for (uint32_t width = 2; width <= 8; ++width)
    for (int staircase : {-1, 0, 1})
      for (int degrees = 0; degrees < 180; degrees += staircase == 0 ? 5 : 180) {
        SCOPED_TRACE("width " + std::to_string(width) + (staircase != 0 ? " staircase " + std::to_string(staircase)
                                                                        : " at " + std::to_string(degrees)));
        TraitSettings settings;
        settings.largestDiameter = width + 3;
        const TraitsPass pass = traceTraits(band(degrees, width, staircase), settings);
        ASSERT_EQ(1u, pass.found.size());
        const Traits& traits = pass.found[0].traits;
        EXPECT_FALSE(traits.refused);
        EXPECT_GT(traits.skeletonLength, 50);
      }
}

namespace {

// A bar 140 long and `thickness` across, with flat ends, at `degrees` about
// the centre of a 200 x 200 image, and a lateral 3 wide and `lateral` long
// below its middle (at 0 degrees).
Bitmap flatBar(double degrees, uint32_t thickness, uint32_t lateral) {
  Bitmap image(200, std::vector<uint8_t>(200, 0));
  const double a = degrees * 3.14159265358979 / 180, dx = std::cos(a), dy = std::sin(a);
  for (uint32_t y = 0; y < 200; ++y)
    for (uint32_t x = 0; x < 200; ++x) {
      const double px = x - 100.0, py = y - 100.0;
      const double along = px * dx + py * dy, across = px * dy - py * dx;
      image[y][x] = std::abs(along) <= 70 && std::abs(across) <= thickness / 2.0;
      if (x >= 99 && x <= 101 && py > 0 && py <= thickness / 2.0 + lateral) image[y][x] = 1;
    }
  return image;
}

}  // namespace

// By default a terminal branch goes when it is at most sqrt(2) radii at its
// branch point and 2 pixels long: the forks of a flat end towards its
// corners go at any angle and thickness, a lateral longer than that stays;
// without pruning the forks stay.
TEST(Traits, PruningByTheRadiusNeedsNoTuning) {
  struct Case {
    double degrees;
    uint32_t thickness, lateral;
    bool byRadius;
    uint32_t tips, branchPoints;
  };
  std::vector<Case> cases = {{20, 14, 0, false, 4, 2}, {0, 16, 20, true, 3, 1}, {0, 30, 8, true, 2, 0},
                             {0, 30, 20, true, 3, 1}};
  for (double degrees : {0.0, 7.0, 12.0, 20.0, 33.0})
    for (uint32_t thickness : {6u, 9u, 14u, 17u, 30u}) cases.push_back({degrees, thickness, 0, true, 2, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE("bar " + std::to_string(c.thickness) + " at " + std::to_string(c.degrees) + ", lateral " +
                 std::to_string(c.lateral) + (c.byRadius ? "" : ", no pruning"));
    TraitSettings settings;
    settings.largestDiameter = 40;
    settings.pruneByRadius = c.byRadius;
    const TraitsPass pass = traceTraits(flatBar(c.degrees, c.thickness, c.lateral), settings);
    ASSERT_EQ(1u, pass.found.size());
    EXPECT_FALSE(pass.found[0].traits.refused);
    EXPECT_EQ(c.tips, pass.found[0].traits.tips);
    EXPECT_EQ(c.branchPoints, pass.found[0].traits.branchPoints);
  }
}

// The median diameter: half the skeleton's length lies at a smaller local
// diameter, half at a larger. A bar 3 rows thick and 150 long (r 2 on its
// axis) with a bar 11 thick and 40 long beside it: the thin bar's d, also
// for the image; the mean lies between the two.
TEST(Traits, TheMedianDiameterIsThatOfHalfTheLength) {
  Bitmap image(60, std::vector<uint8_t>(220, 0));
  for (uint32_t y = 30; y < 33; ++y)
    for (uint32_t x = 5; x < 155; ++x) image[y][x] = 1;
  for (uint32_t y = 26; y < 37; ++y)
    for (uint32_t x = 155; x < 195; ++x) image[y][x] = 1;
  TraitSettings settings;
  settings.largestDiameter = 20;
  settings.pixelSize = 0.5;
  const TraitsPass pass = traceTraits(image, settings);
  ASSERT_EQ(1u, pass.found.size());
  const Traits& t = pass.found[0].traits;
  const double thin = 2 * std::sqrt(4 - 0.25) * 0.5;
  EXPECT_NEAR(thin, t.medianDiameter, 1e-12);
  EXPECT_NEAR(thin, pass.image.medianDiameter, 1e-12);
  EXPECT_GT(t.meanDiameter, thin * 1.1);
}

// Two roots crossing in an X are one crossing, not branch points, at any
// angle between them; a lateral leaving a root is a branch point.
TEST(Traits, AnXIsOneCrossing) {
  for (int degrees : {0, 20, 45, 70}) {
    for (uint32_t width : {3u, 6u, 9u}) {
      SCOPED_TRACE(std::to_string(width) + " wide, at " + std::to_string(degrees) + " and 90 more");
      Bitmap image = band(degrees, width, 0);
      const Bitmap other = band(degrees + 90, width, 0);
      for (std::size_t y = 0; y < image.size(); ++y)
        for (std::size_t x = 0; x < image[y].size(); ++x) image[y][x] |= other[y][x];
      TraitSettings settings;
      settings.largestDiameter = 20;
      settings.pruneByRadius = true;
      const TraitsPass pass = traceTraits(image, settings);
      ASSERT_EQ(1u, pass.found.size());
      EXPECT_EQ(4u, pass.found[0].traits.tips);
      EXPECT_EQ(1u, pass.found[0].traits.crossings);
      EXPECT_EQ(0u, pass.found[0].traits.branchPoints);
      EXPECT_EQ(1u, pass.image.crossings);
    }
  }
  TraitSettings settings;
  settings.largestDiameter = 40;
  settings.pruneByRadius = true;
  const TraitsPass lateral = traceTraits(flatBar(0, 16, 20), settings);
  ASSERT_EQ(1u, lateral.found.size());
  EXPECT_EQ(1u, lateral.found[0].traits.branchPoints);
  EXPECT_EQ(0u, lateral.found[0].traits.crossings);
}

// One-pixel holes (a background pixel whose four neighbours are object
// pixels, what noise leaves inside a root) are filled for the skeleton and
// the distances: the bar's skeleton and diameters are those of the bar
// without them, while its area is the tracker's, without the holes. A
// larger hole stays, and the skeleton goes round it.
TEST(Traits, OnePixelHolesMakeNoLoops) {
  TraitSettings settings;
  settings.largestDiameter = 20;
  settings.pruneByRadius = true;
  const Bitmap solid = flatBar(12, 9, 0);
  Bitmap holed = solid, domino = solid;
  uint32_t holes = 0;
  for (uint32_t y = 1; y + 1 < 200; ++y)
    for (uint32_t x = 1; x + 1 < 200; ++x)
      if ((x * 7 + y * 3) % 23 == 0 && solid[y - 1][x] && solid[y + 1][x] && solid[y][x - 1] && solid[y][x + 1] &&
          holed[y - 1][x] && holed[y][x - 1]) {
        holed[y][x] = 0;  // never beside another hole: each is one pixel
        ++holes;
      }
  domino[100][100] = domino[100][101] = 0;
  const TraitsPass without = traceTraits(solid, settings), with = traceTraits(holed, settings);
  const TraitsPass two = traceTraits(domino, settings);
  ASSERT_GT(holes, 10u);
  ASSERT_EQ(1u, without.found.size());
  ASSERT_EQ(1u, with.found.size());
  ASSERT_EQ(1u, two.found.size());
  const Traits& a = without.found[0].traits;
  const Traits& b = with.found[0].traits;
  EXPECT_EQ(without.found[0].object.pixelCount, with.found[0].object.pixelCount + holes);
  EXPECT_EQ(2u, b.tips);
  EXPECT_EQ(0u, b.branchPoints + b.crossings);
  EXPECT_DOUBLE_EQ(a.skeletonLength, b.skeletonLength);
  EXPECT_DOUBLE_EQ(a.meanDiameter, b.meanDiameter);
  EXPECT_DOUBLE_EQ(a.largestDiameter, b.largestDiameter);
  EXPECT_GT(two.found[0].traits.branchPoints + two.found[0].traits.crossings, 0u);
}
