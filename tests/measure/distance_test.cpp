// The streamed distance transform against SciPy's distance_transform_edt
// of the mask padded with background (Debian's python3-scipy): the squared
// distance of every object pixel within reach, on lines, junctions, rings,
// blobs, the border and seeded random masks; and a pixel beyond reach says
// so.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/bitrows.h"
#include "measure/distance.h"
#include "tests/support/bitmaps.h"
#include "tests/support/fixtures.h"

namespace {

// Sends each mask through the row-at-a-time distance transform and checks every pixel against a
// reference that a Python script computes for the same masks. The masks are built once, and their
// order ties the two sides together: they are written to one text file, and the script's numbers
// are then read back in that order with a running index. Rows reach the results through a
// callback, both while the mask is being fed and when the transform is finished, so a result is
// complete only after the finishing call.
struct Distances {
  std::vector<std::vector<uint32_t>> squared;  // [row][column]
  // Rises only when the arriving row is the next one due, so rows 1, 3, 2 leave it at 2 and the
  // comparison with the mask's height fails.
  uint32_t rowsInOrder = 0;
  bool beyondReach = false;
};

void collect(void* user, uint32_t row, const uint32_t* squared, const uint32_t*, std::size_t) {
  Distances& d = *static_cast<Distances*>(user);
  if (row == d.rowsInOrder + 1) ++d.rowsInOrder;
  // Rows and columns arrive counted from 1; at() throws on row 0, which wraps around, and on a row
  // past the mask.
  std::vector<uint32_t>& line = d.squared.at(row - 1);
  for (std::size_t c = 0; c < line.size(); ++c) line[c] = squared[c + 1];
}

Distances transform(const Bitmap& mask, uint32_t reach) {
  const uint32_t width = mask.empty() ? 0 : uint32_t(mask[0].size());
  Distances result;
  result.squared.assign(mask.size(), std::vector<uint32_t>(width, 0));
  DistanceRows rows;
  EXPECT_TRUE(beginDistances(rows, width, reach));
  // Only columns 1 to width are overwritten per row, so both margins stay 0.
  std::vector<uint16_t> line(width + 2, 0);
  std::vector<uint64_t> packed(bitRowWords(width));
  for (const std::vector<uint8_t>& row : mask) {
    for (uint32_t c = 0; c < width; ++c) line[c + 1] = row[c];
    packLine(line.data(), width, packed.data());
    distanceRow(rows, packed.data(), collect, &result);
  }
  finishDistances(rows, collect, &result);
  result.beyondReach = rows.beyondReach;
  return result;
}

Bitmap blank(std::size_t width, std::size_t height) { return Bitmap(height, std::vector<uint8_t>(width, 0)); }

std::vector<std::pair<std::string, Bitmap>> masks() {
  std::vector<std::pair<std::string, Bitmap>> all;
  for (double radius : {2.0, 5.5, 9.0, 14.0}) {
    Bitmap disk = blank(36, 34), ring = blank(36, 34);
    for (int y = 0; y < 34; ++y)
      for (int x = 0; x < 36; ++x) {
        // The centre lies off the pixel grid, and even the widest ring, out to 16, stays clear of
        // the border.
        const double d = std::hypot(x - 17.4, y - 16.6);
        disk[y][x] = d <= radius;
        ring[y][x] = d <= radius + 2 && d >= radius - 1;
      }
    all.push_back({"blob " + std::to_string(radius), disk});
    all.push_back({"ring " + std::to_string(radius), ring});
  }
  all.push_back({"border and lines", bitmapFromText({"##########....", "##########....", "##....##..#...",
                                                     "##....##...#..", "##########..#.", "#############."})});
  all.push_back({"full", Bitmap(9, std::vector<uint8_t>(13, 1))});
  // One generator serves all the random masks, so changing the size of one changes every later
  // one.
  std::mt19937 random(4711);
  for (int k = 0; k < 30; ++k) {
    Bitmap m = blank(25 + k, 20 + k % 9);
    const double density = 0.3 + 0.02 * k;
    for (auto& row : m)
      for (auto& pixel : row) pixel = std::uniform_real_distribution<double>(0, 1)(random) < density;
    all.push_back({"random " + std::to_string(k), m});
  }
  return all;
}

}  // namespace

TEST(Distances, EqualSciPysWithinReach) {
  if (fixtures::run("/usr/bin/python3 -c 'import scipy.ndimage' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-scipy is missing";
  fixtures::TempDir dir;
  const auto all = masks();
  std::string text;
  for (const auto& [name, m] : all) {
    text += std::to_string(m[0].size()) + " " + std::to_string(m.size()) + "\n";
    for (const auto& row : m) {
      for (uint8_t v : row) text += v ? '1' : '0';
      text += "\n";
    }
  }
  fixtures::writeFile(dir.file("masks.txt"), text);
  // Padding makes the outside count as background; rounding undoes the square root's error, as the
  // square of sqrt(2) is not exactly 2.
  fixtures::writeFile(dir.file("edt.py"),
                      "import sys, numpy\n"
                      "from scipy.ndimage import distance_transform_edt\n"
                      "lines = open(sys.argv[1]).read().split()\n"
                      "at = 0\n"
                      "while at < len(lines):\n"
                      "    w, h = int(lines[at]), int(lines[at + 1]); at += 2\n"
                      "    m = numpy.array([[c == '1' for c in lines[at + k]] for k in range(h)]); at += h\n"
                      "    r = distance_transform_edt(numpy.pad(m, 1))[1:-1, 1:-1]\n"
                      "    for row in r: print(' '.join(str(int(round(v * v))) for v in row))\n");
  ASSERT_EQ(0, fixtures::run("/usr/bin/python3 " + dir.file("edt.py") + " " + dir.file("masks.txt") + " > " +
                             dir.file("reference.txt")));
  const std::vector<std::string> reference = fixtures::words(fixtures::readFile(dir.file("reference.txt")));
  std::size_t at = 0;
  // No mask is taller than 34 rows, so no distance exceeds 17: reach 20 must never report a pixel
  // beyond, while reach 4 does for the full 13 x 9 mask, whose centre has 25 against 16.
  for (uint32_t reach : {4u, 20u}) {
    // The reference holds each mask once, so each reach reads it from the start.
    at = 0;
    for (const auto& [name, mask] : all) {
      SCOPED_TRACE(name + ", reach " + std::to_string(reach));
      const Distances d = transform(mask, reach);
      EXPECT_EQ(mask.size(), d.rowsInOrder);
      bool anyBeyond = false;
      for (std::size_t y = 0; y < mask.size(); ++y)
        for (std::size_t x = 0; x < mask[y].size(); ++x) {
          ASSERT_LT(at, reference.size());
          const uint32_t expected = uint32_t(std::stoul(reference[at++]));
          if (expected <= reach * reach) {
            EXPECT_EQ(expected, d.squared[y][x]) << "at column " << x + 1 << ", row " << y + 1;
          } else {
            anyBeyond = true;
            // Beyond reach the value need not be exact, only larger than the squared reach.
            EXPECT_GT(d.squared[y][x], reach * reach) << "at column " << x + 1 << ", row " << y + 1;
          }
        }
      EXPECT_EQ(anyBeyond, d.beyondReach);
    }
  }
}
