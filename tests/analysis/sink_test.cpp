// The overlay picture and the depth profile as writers of the report sink,
// fed by real analyses of small
// bitmaps written by netpbm: the colours at the places of an accepted and an
// ignored object (read back from the PNG by Pillow), joins, the reduction,
// keys that outlive a compaction, and band areas and lengths that add up to
// the image's totals.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <numeric>
#include <sstream>

#include "analysis/driver.h"
#include "image/imagepass.h"
#include "report/overlay.h"
#include "report/profile.h"
#include "report/sink.h"
#include "core/state.h"
#include "image/linereader.h"
#include "image/tiffheader.h"
#include "tests/support/fixtures.h"

using fixtures::TempDir;

namespace {

// The writers an analysis feeds besides the reports.
struct PassOutputs {
  OverlayPicture* overlay = nullptr;  // nullptr: no picture
  DepthProfile* profile = nullptr;    // nullptr: no profile
};

struct Pass {
  AnalysisOutcome outcome = analysisNotOpened;
  ImageResults results;
};

// Analyses path with the default filters (or none), feeding outputs.
Pass analyseWith(const std::string& path, PassOutputs& outputs, bool filters, uint32_t overlayLongSide = 2000,
                 double band = 0, uint8_t operation = opNone) {
  Pass pass;
  app.settings = Settings();
  app.settings.graphicsDuringAnalysis = false;
  app.settings.binaryOperation = operation;
  if (!filters) {
    app.settings.minObjectArea = 0;
    app.settings.minLengthWidthRatio = 0;
  }
  app.settings.upperThreshold = 127;
  app.settings.lowerThreshold = 0;
  app.imageFileName = path;
  app.fileList.assign(1, FileEntry{std::filesystem::path(path).filename().string(), 0, 0});
  app.fileIndex = app.fileCount = 1;
  EXPECT_EQ(imageReady, openImageForAnalysis({.strict = true}).result) << path;
  if (outputs.overlay != nullptr)
    beginOverlay(*outputs.overlay, app.image.width, app.image.height, overlayLongSide, app.image.bitsPerSample,
                 app.image.photometric);
  if (outputs.profile != nullptr) {
    std::string error;
    EXPECT_TRUE(beginProfile(*outputs.profile, app.image.height, app.image.yResolution, app.image.resolutionUnit,
                             app.halfPixelWidth, app.halfPixelHeight, band, &error))
        << error;
  }
  ReportSink sink;
  if (outputs.overlay != nullptr) addReportWriter(sink, overlayWriter(*outputs.overlay));
  if (outputs.profile != nullptr) addReportWriter(sink, profileWriter(*outputs.profile));
  AnalysisHooks hooks;
  hooks.sink = &sink;
  pass.outcome = analyzeImage(&hooks, &pass.results);
  closeImageForAnalysis();
  return pass;
}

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

class PassOutputsTest : public ::testing::Test {
 protected:
  void SetUp() override { initState(); }
  TempDir dir;
  std::string bitmap(const std::string& name, const std::vector<std::string>& rows) {
    std::string path = dir.file(name);
    EXPECT_TRUE(fixtures::writeBitmapTiff(path, rows));
    return path;
  }
};

}  // namespace

// A line of 8 pixels (length/width above 3, accepted) beside a 3 x 3
// square (ratio 1, ignored), and a U whose arms join on its last row: each
// pixel has its object's colour, the rest stays white, and the legend is
// in the PNG's text.
TEST_F(PassOutputsTest, OverlayColoursAcceptedAndIgnoredObjectsWhereTheyLie) {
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
TEST_F(PassOutputsTest, OverlayReducesToItsLongSideWithMeanGrey) {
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
TEST_F(PassOutputsTest, OverlayKeysSurviveTheirCompaction) {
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

// Bands of 10 rows: a line of 25 rows shares its length 10 : 10 : 5, a
// fork that joins again (one object over two bands) counts once per band,
// and an ignored square adds nothing.
TEST_F(PassOutputsTest, ProfileSharesEachObjectByItsPixelsPerBand) {
  std::vector<std::string> rows(30, std::string(20, '.'));
  for (int y = 0; y < 25; ++y) rows[y][1] = '#';
  for (int y = 5; y < 15; ++y) rows[y][8] = rows[y][12] = '#';  // two arms
  rows[4].replace(8, 5, "#####");
  rows[15].replace(8, 5, "#####");
  for (int y = 20; y < 24; ++y) rows[y].replace(15, 4, "####");  // a square, ignored
  std::string path = bitmap("bands.tif", rows);
  DepthProfile profile;
  PassOutputs outputs;
  outputs.profile = &profile;
  Pass pass = analyseWith(path, outputs, true, 0, 10);
  ASSERT_EQ(pass.outcome, analysisDone);
  ASSERT_EQ(pass.results.objectCount, 2u);
  ASSERT_EQ(profile.bandCount, 3u);
  EXPECT_EQ(profile.objects, (std::vector<uint32_t>{2, 2, 1}));
  // the line 10 + 10 + 5 pixels, the ring 5 + 5 x 2 and 5 x 2 + 5
  EXPECT_EQ(profile.pixels, (std::vector<double>{25, 25, 5}));
  double area = std::accumulate(profile.pixels.begin(), profile.pixels.end(), 0.0);
  EXPECT_EQ(area, double(pass.results.acceptedPixels));
  double length = std::accumulate(profile.length.begin(), profile.length.end(), 0.0);
  EXPECT_NEAR(length, pass.results.totalLength, 1e-9);
  std::string rowsText =
      profileRows(profile, "bands.tif", "in/bands.tif", "pixel", pass.results.totalArea, pass.results.totalLength);
  std::vector<std::string> lines = fixtures::lines(rowsText);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].substr(0, 53), "bands.tif,in/bands.tif,,1,0.0000,10.0000,pixel,2,25.0");
  EXPECT_EQ(lines[2].substr(0, 54), "bands.tif,in/bands.tif,,3,20.0000,30.0000,pixel,1,5.00");
}

// Band values rounded so that their printed digits add up to the printed
// total, the largest remainders taking the units left over.
TEST(ProfileRounding, PrintedBandsAddUpToThePrintedTotal) {
  struct RoundCase {
    const char* id;
    std::vector<double> values;
    double total;
    std::vector<int64_t> units;
  };
  const RoundCase cases[] = {
      {"thirds", {1.0 / 3, 1.0 / 3, 1.0 / 3}, 1.0, {3334, 3333, 3333}},
      {"exact", {0.25, 0.5}, 0.75, {2500, 5000}},
      {"largest-rest", {0.00004, 0.00006}, 0.0001, {0, 1}},
      {"equal-rests-top-first", {0.00004, 0.00004}, 0.00008, {1, 0}},
      {"empty-bands", {0, 2.00007, 0}, 2.00007, {0, 20001, 0}},
  };
  for (const RoundCase& c : cases) {
    SCOPED_TRACE(c.id);
    std::vector<int64_t> units = shareRounded(c.values, c.total);
    EXPECT_EQ(units, c.units);
  }
}
