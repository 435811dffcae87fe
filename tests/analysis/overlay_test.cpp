// The overlay picture as a writer of the report sink, fed by real
// analyses of small bitmaps: the colours at the places of an accepted and
// an ignored object (read back from the PNG by Pillow), joins, the
// reduction, and keys that outlive a compaction.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "tests/analysis/pass_outputs.h"

namespace {

// The picture's pixels as Pillow reads them from the PNG: "r,g,b" per
// pixel, rows top to bottom.
std::vector<std::vector<std::string>> readPng(const std::string& path, std::string* description) {
  const std::string script =
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nim.load()\n"
      "print(im.info.get('Description', ''))\nw, h = im.size\nrgb = im.convert('RGB')\n"
      "for y in range(h):\n    print(' '.join('%d,%d,%d' % rgb.getpixel((x, y)) for x in range(w)))\n";
  std::FILE* tool = popen(("/usr/bin/python3 -c " + fixtures::shellQuote(script) + " " + fixtures::shellQuote(path)).c_str(), "r");
  std::string text;
  char buffer[4096];
  std::size_t n;
  while (tool != nullptr && (n = std::fread(buffer, 1, sizeof buffer, tool)) > 0) text.append(buffer, n);
  if (tool != nullptr) pclose(tool);
  std::vector<std::string> lines = fixtures::lines(text);
  std::vector<std::vector<std::string>> rows;
  if (lines.empty()) return rows;
  *description = lines[0];
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::istringstream in(lines[i]);
    std::vector<std::string> row;
    std::string pixel;
    while (in >> pixel) row.push_back(pixel);
    rows.push_back(row);
  }
  return rows;
}

const std::string blue = "0,114,178", orange = "230,159,0", white = "255,255,255";

// The picture of path with the default filters.
Pass analyseIntoPicture(const std::string& path, OverlayPicture& picture, uint32_t longSide = 2000) {
  PassOutputs outputs;
  outputs.overlay = &picture;
  return analyseWith(path, outputs, true, longSide);
}

class Overlay : public PassOutputsTest {};

}  // namespace

// A line of 8 pixels (length/width above 3, accepted) beside a 3 x 3
// square (ratio 1, ignored), and a U whose arms join on its last row: each
// pixel has its object's colour, the rest stays white, and the legend is
// in the PNG's text.
TEST_F(Overlay, ColoursAcceptedAndIgnoredObjectsWhereTheyLie) {
  const std::vector<std::string> rows = {
      "..........", ".#...###..", ".#...###..", ".#...###..", ".#........",
      ".#..#...#.", ".#..#...#.", ".#..#...#.", ".#..#...#.", ".#..#####.",
  };
  std::string path = bitmap("two.tif", rows);
  OverlayPicture picture;
  Pass pass = analyseIntoPicture(path, picture);
  ASSERT_EQ(pass.outcome, analysisDone);
  EXPECT_EQ(pass.results.objectCount, 2u);  // the line and the U
  std::string png = dir.file("two-overlay.png"), error;
  ASSERT_TRUE(writeOverlayPng(picture, png, overlayLegend("two.tif", picture), &error)) << error;
  std::string description;
  auto pixels = readPng(png, &description);
  ASSERT_EQ(pixels.size(), rows.size());
  for (std::size_t y = 0; y < rows.size(); ++y) {
    ASSERT_EQ(pixels[y].size(), rows[y].size());
    for (std::size_t x = 0; x < rows[y].size(); ++x) {
      const bool square = y >= 1 && y <= 3 && x >= 5 && x <= 7;
      const std::string want = rows[y][x] != '#' ? white : square ? orange : blue;
      EXPECT_EQ(pixels[y][x], want) << "at " << x << "," << y;
    }
  }
  EXPECT_NE(description.find("two.tif"), std::string::npos);
  EXPECT_NE(description.find("accepted"), std::string::npos);
  // never overwritten
  EXPECT_FALSE(writeOverlayPng(picture, png, "", &error));
  EXPECT_NE(error.find(png), std::string::npos);
  EXPECT_NE(error.find("File exists"), std::string::npos);
  EXPECT_FALSE(writeOverlayPng(picture, dir.file("no/such/dir.png"), "", &error));
  EXPECT_NE(error.find("No such file or directory"), std::string::npos);
}

// A grey image reduced to a quarter: the mean grey of each 4 x 4 block, and
// the colour of an object anywhere in a block.
TEST_F(Overlay, ReducesToItsLongSideWithMeanGrey) {
  std::vector<std::vector<int>> grey(16, std::vector<int>(8, 200));
  for (int y = 0; y < 4; ++y)
    for (int x = 4; x < 8; ++x) grey[y][x] = 150 + 10 * (x % 2);  // mean 155, not an object
  for (int y = 4; y < 16; ++y) grey[y][1] = 20;                     // a line 12 pixels long
  std::string path = dir.file("grey.tif");
  ASSERT_TRUE(fixtures::writeGreyTiff(path, grey));
  OverlayPicture picture;
  uint32_t w = 0, h = 0;
  overlaySize(8, 16, 4, &w, &h);
  EXPECT_EQ(w, 2u);
  EXPECT_EQ(h, 4u);
  overlaySize(3000, 1000, 4000, &w, &h);  // never enlarged
  EXPECT_EQ(w, 3000u);
  ASSERT_EQ(analyseIntoPicture(path, picture, 4).outcome, analysisDone);
  ASSERT_EQ(picture.width, 2u);
  ASSERT_EQ(picture.height, 4u);
  uint8_t rgb[3];
  overlayPixel(picture, 1, 0, rgb);
  EXPECT_EQ(rgb[0], 155);
  overlayPixel(picture, 0, 0, rgb);
  EXPECT_EQ(rgb[0], 200);
  for (uint32_t y = 1; y < 4; ++y) {
    overlayPixel(picture, 0, y, rgb);
    EXPECT_EQ(std::string(rgb, rgb + 3), std::string(overlayAcceptedColour, overlayAcceptedColour + 3)) << y;
    overlayPixel(picture, 1, y, rgb);
    EXPECT_EQ(rgb[0], 200);
  }
}

// 90000 one-pixel specks (ignored as round) use up the 16-bit keys more
// than once while a line down the left edge stays open: after every
// compaction the line keeps its colour and the specks theirs.
TEST_F(Overlay, KeysSurviveTheirCompaction) {
  std::vector<std::string> rows(600, std::string(602, '.'));
  for (int y = 0; y < 600; ++y) {
    rows[y][0] = '#';
    if (y % 2 == 0)
      for (int x = 2; x < 602; x += 2) rows[y][x] = '#';
  }
  std::string path = bitmap("specks.tif", rows);
  OverlayPicture picture;
  Pass pass = analyseIntoPicture(path, picture);
  ASSERT_EQ(pass.outcome, analysisDone);
  EXPECT_EQ(pass.results.objectCount, 1u);
  uint8_t rgb[3];
  for (uint32_t y : {0u, 299u, 599u}) {
    overlayPixel(picture, 0, y, rgb);
    EXPECT_EQ(rgb[0], overlayAcceptedColour[0]) << y;
    EXPECT_EQ(rgb[2], overlayAcceptedColour[2]) << y;
  }
  overlayPixel(picture, 600, 598, rgb);
  EXPECT_EQ(rgb[0], overlayIgnoredColour[0]);
  overlayPixel(picture, 601, 598, rgb);
  EXPECT_EQ(rgb[0], 255);
}
