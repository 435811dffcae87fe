// Threshold by highlighting: the display scale, the colours of the levels,
// the image drawn at its scale with its histogram and legend, and the key
// loop on small images written by netpbm.
#include <cmath>

#include "graphics/display.h"
#include "graphics/graphicsdialog.h"
#include "graphics/highlight.h"
#include "graphics/thresholddialog.h"
#include "image/imagepass.h"
#include "tests/graphics/graphics_fixture.h"

using fixtures::TempDir;

TEST(DisplayScale, Table) {
  struct Case {
    const char* id;
    uint32_t width, height, areaWidth, areaHeight;
    int scale;
  };
  const Case cases[] = {
      {"reduce-across", 1000, 700, 748, 767, 2},
      {"enlarge-2", 300, 200, 748, 767, -2},
      {"as-wide-as-area-is-halved", 748, 500, 748, 767, 2},
      {"minus-one-is-one", 700, 700, 748, 767, 1},
      {"height-decides", 100, 2000, 748, 767, 3},
      {"analysis-area", 4960, 7016, 1023, 767, 10},
      {"tiny-image-kept-in-range", 1, 1, 748, 767, -127},
      {"zero-width", 0, 10, 748, 767, -76},
      {"zero-area", 10, 10, 0, 0, 11},
      {"huge-reduction-kept-in-range", 65535, 65535, 1, 1, 127},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.scale, computeDisplayScale(c.width, c.height, c.areaWidth, c.areaHeight)) << c.id;
  }
}

TEST(LevelColor, EveryStyleAtItsBandEdges) {
  struct Case {
    int style, index, level;
    PaletteEntry colour;
  };
  const Case cases[] = {
      {1, 0, 0, {0, 0, 0}},      {1, 1, 1, {63, 0, 63}},     {1, 25, 25, {39, 0, 63}},
      {1, 49, 49, {0, 0, 63}},   {1, 50, 50, {0, 0, 63}},    {1, 75, 75, {0, 40, 63}},
      {1, 99, 99, {0, 63, 63}},  {1, 100, 100, {0, 63, 63}}, {1, 149, 149, {0, 63, 0}},
      {1, 150, 150, {0, 63, 0}}, {1, 199, 199, {63, 63, 0}}, {1, 200, 200, {63, 63, 0}},
      {1, 227, 227, {63, 39, 0}}, {1, 254, 254, {63, 0, 0}}, {1, 255, 255, {63, 63, 63}},
      {1, 16, 256, {63, 0, 0}},  // above 255 counts as 254
      {2, 0, 0, {0, 0, 0}},      {2, 1, 1, {0, 0, 0}},       {2, 83, 83, {62, 0, 0}},
      {2, 84, 84, {63, 0, 0}},   {2, 167, 167, {63, 62, 0}}, {2, 168, 168, {63, 63, 0}},
      {2, 254, 254, {63, 63, 63}}, {2, 255, 255, {63, 63, 63}},
      {3, 0, 0, {0, 0, 0}},      {3, 3, 3, {0, 1, 0}},       {3, 5, 5, {1, 1, 0}},
      {3, 254, 254, {63, 63, 63}}, {3, 255, 255, {63, 63, 63}},
      {4, 0, 0, {0, 0, 0}},      {4, 254, 254, {0, 0, 0}},   {4, 255, 255, {63, 63, 63}},
      {5, 0, 100, {0, 0, 0}},    {5, 7, 0, {63, 31, 45}},    {5, 255, 0, {63, 63, 63}},
  };
  for (const Case& c : cases) {
    paletteStyle = uint8_t(c.style);
    workPalette[std::size_t(c.index)] = {9, 9, 9};
    levelColor(c.index, c.level);
    const PaletteEntry& got = workPalette[std::size_t(c.index)];
    EXPECT_EQ(c.colour, got) << "style " << c.style << " level " << c.level << ": " << int(got.red) << ","
                             << int(got.green) << "," << int(got.blue);
  }
  paletteStyle = 1;
}

TEST(HighlightLevel, ColoursAndTheUntouchedEnds) {
  const PaletteEntry colours[] = {{63, 63, 63}, {63, 0, 0}, {0, 63, 0}, {0, 0, 63}, {0, 0, 0}};
  for (int c = 1; c <= 5; ++c) {
    highlightColor = uint8_t(c);
    workPalette.fill({7, 7, 7});
    for (int i = 0; i <= 255; ++i) highlightLevel(i);
    EXPECT_EQ((PaletteEntry{7, 7, 7}), workPalette[0]) << c;
    EXPECT_EQ((PaletteEntry{7, 7, 7}), workPalette[255]) << c;
    for (int i : {1, 128, 254}) EXPECT_EQ(colours[c - 1], workPalette[std::size_t(i)]) << c << " " << i;
  }
  highlightColor = 1;
}

namespace {

// A fresh screen with graphics started and the image at path open.
void startOn(const std::string& path) {
  freshGraphics();
  openImage(path);
  bool use = true;
  ASSERT_TRUE(enterGraphics(use));
}

// Screen coordinates of the viewport corner of the image area.
constexpr int imageLeft = 2, imageTop = 2;
// The side panel's viewport starts at x = 750.
constexpr int panelLeft = 750;

}  // namespace

// Pixel (3, 3) of an image shown at scale 3 lands on (1, 1); pixels (1, 1)
// and (2, 2) are not drawn.
TEST(Highlight, ReducedImageDrawsEverySthPixel) {
  TempDir dir;
  std::string path = dir.file("wide.tif");
  ASSERT_TRUE(fixtures::writeGreyTiff(path, greyRows(1500, 6, 200, {{1, 1, 10}, {2, 2, 20}, {3, 3, 30}})));
  startOn(path);
  HighlightState h;
  ASSERT_TRUE(beginHighlight(h));
  EXPECT_EQ(3, app.displayScale);
  EXPECT_EQ(30, screenPixel(imageLeft + 1, imageTop + 1));
  EXPECT_EQ(0, screenPixel(imageLeft, imageTop));
  for (int y = 0; y < 768; ++y) {
    for (int x = 0; x < 750; ++x) {
      uint8_t v = screenPixel(x, y);
      ASSERT_TRUE(v != 10 && v != 20) << x << "," << y;
    }
  }
  // every pixel was counted, drawn or not
  EXPECT_EQ(1u, h.histogram[10]);
  EXPECT_EQ(1u, h.histogram[20]);
  EXPECT_EQ(1500u * 6 - 3, h.histogram[200]);
}

// Levels 1 (values 0 and 1) to 254 (254 and 255); bars of count * 128 div
// the largest count, at least 1, leftwards from x = 146 on the legend row.
TEST(Highlight, HistogramAndLegendBarByBar) {
  TempDir dir;
  std::string path = dir.file("small.tif");
  ASSERT_TRUE(fixtures::writeGreyTiff(path, {{0, 0, 255, 10, 128, 128, 128, 128, 128, 128},
                                             {10, 10, 128, 128, 128, 128, 128, 128, 128, 7},
                                             {128, 128, 128, 128, 128, 128, 128, 128, 128, 128}}));
  startOn(path);
  HighlightState h;
  ASSERT_TRUE(beginHighlight(h));
  std::array<int, 256> expected{};
  expected[1] = 2 * 128 / 23;  // 11
  expected[254] = 1 * 128 / 23;  // 5
  expected[10] = 3 * 128 / 23;
  expected[7] = 1 * 128 / 23;
  expected[128] = 128;
  for (int v = 1; v <= 254; ++v) {
    SCOPED_TRACE(v);
    int y = 166 + (255 - v);  // legend row of level v
    int c = expected[std::size_t(v)];
    if (c > 0) {
      for (int x = 146 - c; x <= 146; ++x) ASSERT_EQ(v, screenPixel(panelLeft + x, y)) << x;
    } else {
      EXPECT_EQ(0, screenPixel(panelLeft + 146, y));
    }
    EXPECT_EQ(0, screenPixel(panelLeft + 146 - c - 1, y));  // left of the bar: the cleared area
    EXPECT_EQ(v, screenPixel(panelLeft + 170, y));  // the legend bar of the level
  }
  // the image, enlarged: a 10 x 3 image in 748 x 767 is shown 74-fold
  EXPECT_EQ(-74, app.displayScale);
  EXPECT_EQ(1, screenPixel(imageLeft + 74, imageTop + 74));        // value 0 at (1, 1)
  EXPECT_EQ(254, screenPixel(imageLeft + 3 * 74 + 5, imageTop + 74 + 5));  // value 255 at (3, 1)
  EXPECT_EQ(7, screenPixel(imageLeft + 10 * 74 + 1, imageTop + 2 * 74 + 1));  // (10, 2), clipped at 748
  EXPECT_EQ(255, screenPixel(panelLeft + 1, 100));  // the panel's frame
}

TEST(Highlight, EnterAtOnceKeepsTheScaleEnds) {
  struct Case {
    int bits;
    uint16_t lower, upper;
    int lowerLevel, upperLevel;
  };
  TempDir dir;
  std::string grey8 = dir.file("grey8.tif"), grey4 = dir.file("grey4.tif");
  ASSERT_TRUE(fixtures::writeGreyTiff(grey8, greyRows(8, 4, 100)));
  ASSERT_EQ(0, fixtures::run("convert " + fixtures::shellQuote(grey8) + " -depth 4 -compress none " +
                             fixtures::shellQuote(grey4)));
  for (Case c : {Case{8, 0, 255, 1, 254}, Case{4, 0, 15, 1, 16}, Case{8, 1, 254, 1, 254}}) {
    SCOPED_TRACE(c.bits);
    startOn(c.bits == 8 ? grey8 : grey4);
    ASSERT_EQ(c.bits, currentImage().image.bitsPerSample);
    app.settings.lowerThreshold = c.lower;
    app.settings.upperThreshold = c.upper;
    HighlightState h;
    ASSERT_TRUE(beginHighlight(h));
    EXPECT_EQ(c.lowerLevel, h.lower);
    EXPECT_EQ(c.upperLevel, h.upper);
    keys({kEnter});
    runHighlightKeys(h);
    // 1 and 254 are the ends of the 8-bit scale: they come back as 0 and 255
    EXPECT_EQ(c.bits == 8 ? 0 : c.lower, app.settings.lowerThreshold);
    EXPECT_EQ(c.bits == 8 ? 255 : c.upper, app.settings.upperThreshold);
    EXPECT_EQ(0, recordedBeeps());
  }
}

TEST(Highlight, KeysMoveTheThresholdsAndRecolour) {
  TempDir dir;
  std::string path = dir.file("grey.tif");
  ASSERT_TRUE(fixtures::writeGreyTiff(path, greyRows(8, 4, 100)));
  struct Case {
    const char* id;
    uint16_t lower, upper;
    std::vector<int> script;
    uint16_t newLower, newUpper;
    int beeps;
  };
  const Case cases[] = {
      {"right-at-the-bottom-beeps", 0, 100, {kRight, kEnter}, 0, 100, 1},
      {"right-lowers", 50, 100, {kRight, kRight, kEnter}, 48, 100, 0},
      {"left-raises-up-to-upper", 98, 100, {kLeft, kLeft, kLeft, kEnter}, 100, 100, 1},
      {"up-raises-to-254-then-beeps", 10, 253, {kUp, kUp, kEnter}, 10, 255, 1},
      {"down-lowers-to-lower", 10, 11, {kDown, kShiftTab, kTab, kTab, kEnter}, 10, 10, 1},
      {"esc-restores", 10, 100, {kUp, kRight, kEsc}, 10, 100, 0},
      {"other-key-beeps", 10, 100, {'x', kEnter}, 10, 100, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    startOn(path);
    app.settings.lowerThreshold = c.lower;
    app.settings.upperThreshold = c.upper;
    HighlightState h;
    ASSERT_TRUE(beginHighlight(h));
    for (int k : c.script) keys({k});
    runHighlightKeys(h);
    EXPECT_EQ(c.newLower, app.settings.lowerThreshold);
    EXPECT_EQ(c.newUpper, app.settings.upperThreshold);
    EXPECT_EQ(c.beeps, recordedBeeps());
    // the registers shown are the work palette
    EXPECT_EQ(workPalette, screenPalette());
  }
}

// Below the panel the thresholds and the share they select are drawn again
// after every key: the area then shows what drawing the new selection shows.
TEST(Highlight, TheSelectionIsShownAfterEveryKey) {
  TempDir dir;
  std::string path = dir.file("grey.tif");
  ASSERT_TRUE(fixtures::writeGreyTiff(path, greyRows(8, 4, 100)));
  startOn(path);
  app.settings.lowerThreshold = 50;
  app.settings.upperThreshold = 100;
  HighlightState h;
  ASSERT_TRUE(beginHighlight(h));
  const auto area = [] {
    std::vector<uint8_t> pixels;
    for (int y = selectionTop; y < selectionTop + 70; ++y)
      for (int x = 760; x < 1020; ++x) pixels.push_back(screenPixel(x, y));
    return pixels;
  };
  const std::vector<uint8_t> before = area();
  EXPECT_NE(std::count(before.begin(), before.end(), uint8_t(255)), 0) << "no text below the panel";
  keys({kRight, kRight, kEnter});
  runHighlightKeys(h);
  EXPECT_EQ(48, app.settings.lowerThreshold);
  const std::vector<uint8_t> after = area();
  EXPECT_NE(after, before);
  drawSelection(h.scale, 48, 100, h.histogram, app.screenMaxX, app.screenMaxY);
  EXPECT_EQ(area(), after);
  drawSelection(h.scale, 50, 100, h.histogram, app.screenMaxX, app.screenMaxY);
  EXPECT_EQ(area(), before);
}

// "O" selects Otsu's split of the image's histogram, the dark side: here
// the darkest class reaches 45; Enter takes it. A single grey level has no
// split, and "O" only beeps.
TEST(Highlight, OtsuKeySelectsTheDarkSide) {
  TempDir dir;
  std::string path = dir.file("two.tif"), flat = dir.file("flat.tif");
  ASSERT_TRUE(fixtures::writeGreyTiff(path, greyRows(8, 4, 200, {{1, 1, 40}, {2, 1, 45}, {3, 2, 42}, {5, 3, 190}})));
  ASSERT_TRUE(fixtures::writeGreyTiff(flat, greyRows(8, 4, 120)));
  struct Case {
    std::string path;
    uint16_t lower, upper;
    int beeps;
  };
  for (const Case& c : {Case{path, 0, 45, 0}, Case{flat, 10, 20, 1}}) {
    SCOPED_TRACE(c.path);
    startOn(c.path);
    app.settings.lowerThreshold = 10;
    app.settings.upperThreshold = 20;
    HighlightState h;
    ASSERT_TRUE(beginHighlight(h));
    keys({'O', kEnter});
    runHighlightKeys(h);
    EXPECT_EQ(c.lower, app.settings.lowerThreshold);
    EXPECT_EQ(c.upper, app.settings.upperThreshold);
    EXPECT_EQ(c.beeps, recordedBeeps());
    EXPECT_EQ(workPalette, screenPalette());
  }
}

// "2" gives every level outside the selection its heat colour, the level
// just below the selection included; "7" turns the selection red.
TEST(Highlight, PaletteAndHighlightKeys) {
  TempDir dir;
  std::string path = dir.file("grey.tif");
  ASSERT_TRUE(fixtures::writeGreyTiff(path, greyRows(8, 4, 100)));
  startOn(path);
  app.settings.lowerThreshold = 60;
  app.settings.upperThreshold = 90;
  HighlightState h;
  ASSERT_TRUE(beginHighlight(h));
  EXPECT_EQ((PaletteEntry{63, 63, 63}), screenPalette()[60]);  // white highlight
  EXPECT_EQ((PaletteEntry{0, 17, 63}), screenPalette()[59]);   // spectrum: L(59 - 50, 49) = 17
  keys({'2', '7', kEnter});
  runHighlightKeys(h);
  const PaletteTable& shown = screenPalette();
  EXPECT_EQ((PaletteEntry{43, 0, 0}), shown[59]);   // heat: (59 - 2) * 63 div 82
  EXPECT_EQ((PaletteEntry{63, 4, 0}), shown[91]);   // (91 - 85) * 63 div 83
  EXPECT_EQ((PaletteEntry{0, 0, 0}), shown[1]);
  for (int i = 60; i <= 90; ++i) EXPECT_EQ((PaletteEntry{63, 0, 0}), shown[std::size_t(i)]) << i;
  EXPECT_EQ((PaletteEntry{0, 0, 0}), shown[0]);
  EXPECT_EQ((PaletteEntry{63, 63, 63}), shown[255]);
  EXPECT_EQ(2, paletteStyle);
  EXPECT_EQ(2, highlightColor);
  paletteStyle = highlightColor = 1;
}

// A 4-bit pixel of value 15 is drawn in colour 16 and counted on the
// legend row labelled "15" (the top one).
TEST(Highlight, FourBitLevels) {
  TempDir dir;
  std::string grey8 = dir.file("g8.tif"), grey4 = dir.file("g4.tif");
  ASSERT_TRUE(fixtures::writeGreyTiff(grey8, greyRows(4, 2, 255, {{2, 1, 0}})));
  ASSERT_EQ(0, fixtures::run("convert " + fixtures::shellQuote(grey8) + " -depth 4 -compress none " +
                             fixtures::shellQuote(grey4)));
  startOn(grey4);
  app.settings.lowerThreshold = 3;
  app.settings.upperThreshold = 5;
  // which value the reader gives the black pixel and the white ones
  std::vector<uint16_t> row(currentImage().image.width + lineBufferMargin);
  ASSERT_TRUE(beginImagePass(currentImage()));
  ASSERT_TRUE(readImageLine(currentImage(), row.data()));
  closeImageFile(currentImage());
  const int black = row[2], white = row[1];
  ASSERT_TRUE((black == 15 && white == 0) || (black == 0 && white == 15));
  HighlightState h;
  ASSERT_TRUE(beginHighlight(h));
  const int m = -app.displayScale;
  const int x15 = black == 15 ? 2 : 1;
  EXPECT_EQ(16, screenPixel(imageLeft + x15 * m + 1, imageTop + m + 1));
  EXPECT_EQ(black == 15 ? 1u : 7u, h.histogram[16]);
  // the row labelled "15" is k = 1: 149 + 16 to 165 + 16, in colour 16
  EXPECT_EQ(16, screenPixel(panelLeft + 145, 149 + 16 + 8));
  EXPECT_EQ(16, screenPixel(panelLeft + 170, 165 + 8));
  keys({kEnter});
  runHighlightKeys(h);
  EXPECT_EQ(3, app.settings.lowerThreshold);
  EXPECT_EQ(5, app.settings.upperThreshold);
}

// Keys typed while the image is drawn beep, one for each row they wait
// before, and the drawing goes on; the key loop then gets its own keys.
TEST(Highlight, KeysDuringTheDrawingBeep) {
  TempDir dir;
  std::string path = dir.file("grey.tif");
  ASSERT_TRUE(fixtures::writeGreyTiff(path, greyRows(8, 3, 100)));
  startOn(path);
  keys({'x', kUp, 'z', kEnter});
  thresholdDialog();
  EXPECT_EQ(3, recordedBeeps());
  EXPECT_EQ(0u, pendingKeys());
  EXPECT_EQ(200, app.settings.upperThreshold) << "the first use's default, kept by Enter";
}

TEST(HighlightDeathTest, QuitKeyDuringTheDrawingEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  std::string path = dir.file("grey.tif");
  ASSERT_TRUE(fixtures::writeGreyTiff(path, greyRows(8, 3, 100)));
  EXPECT_EXIT(
      {
        startOn(path);
        keys({kAltX});
        thresholdDialog();
      },
      testing::ExitedWithCode(0), "");
}

// A file shorter than its header says: the display fails when the first
// row that cannot be read is below 90% of the height; the thresholds stay
// as they were and no key is asked for.
TEST(Highlight, ShortFile) {
  TempDir dir;
  std::string path = dir.file("grey.tif"), cut = dir.file("cut.tif");
  ASSERT_TRUE(fixtures::writeGreyTiff(path, greyRows(100, 10, 100)));
  const std::string whole = fixtures::readFile(path);
  struct Case {
    int rows;  // of the 10 the header gives
    bool shown;
  };
  for (Case c : {Case{8, true}, Case{7, false}}) {
    SCOPED_TRACE(c.rows);
    startOn(path);
    // the header as read, the rows from a copy cut after c.rows rows
    fixtures::writeFile(cut, whole.substr(0, currentImage().image.headerBytes + std::size_t(c.rows) * 100));
    app.imageFileName = currentImage().fileName = cut;
    app.settings.lowerThreshold = 20;
    app.settings.upperThreshold = 30;
    HighlightState h;
    EXPECT_EQ(c.shown, beginHighlight(h));
    if (c.shown) {
      keys({kUp, kEnter});
      runHighlightKeys(h);
    }
    endHighlight(h);
    EXPECT_EQ(c.shown ? 31 : 30, app.settings.upperThreshold);
  }
}

// The whole item: the registers are put back, the screen cleared and the
// text screen is the program's again.
TEST(Highlight, ThresholdItemLeavesGraphics) {
  TempDir dir;
  std::string path = dir.file("grey.tif");
  ASSERT_TRUE(fixtures::writeGreyTiff(path, greyRows(8, 3, 100)));
  startOn(path);
  PaletteTable before = screenPalette();
  leaveGraphics();
  // one key is taken (and beeps) before each of the three rows is drawn
  keys({'a', 'b', 'c', '3', '8', kDown, kEnter});
  thresholdDialog();
  EXPECT_EQ(3, recordedBeeps());
  EXPECT_EQ(before, screenPalette());
  EXPECT_FALSE(graphicsShown());
  EXPECT_FALSE(app.graphicsActive);
  EXPECT_EQ(199, app.settings.upperThreshold);
  EXPECT_EQ(55, app.settings.lowerThreshold);
  for (uint8_t v : screenIndices()) ASSERT_EQ(0, v);
  EXPECT_EQ(1u, headlessGraphicsOpens().size());
}

// The display of a sample scan saved as a PNG (build/artifacts, for a
// person to look at); ImageMagick reads the colours back.
TEST(Highlight, SampleScanAsPng) {
  startOn(std::string(FILUM_SOURCE_DIR) + "/samples/roots-grey8.tif");
  app.settings.lowerThreshold = 0;
  app.settings.upperThreshold = 100;
  HighlightState h;
  ASSERT_TRUE(beginHighlight(h));
  std::filesystem::create_directories(std::string(FILUM_BINARY_DIR) + "/artifacts");
  std::string png = std::string(FILUM_BINARY_DIR) + "/artifacts/highlight-headless.png";
  ASSERT_TRUE(saveScreenPng(png));
  // the frame of the side panel is white; the legend's top row is level
  // 254, red in the spectrum palette
  TempDir dir;
  std::string out = dir.file("pixels.txt");
  ASSERT_EQ(0, fixtures::run("convert " + fixtures::shellQuote(png) +
                             " -crop 1x1+751+100 -format '%[pixel:p{0,0}]' info: > " + fixtures::shellQuote(out)));
  EXPECT_EQ("srgb(255,255,255)", fixtures::readFile(out));
  ASSERT_EQ(0, fixtures::run("convert " + fixtures::shellQuote(png) +
                             " -crop 1x1+920+167 -format '%[pixel:p{0,0}]' info: > " + fixtures::shellQuote(out)));
  EXPECT_EQ("srgb(255,0,0)", fixtures::readFile(out));
  endHighlight(h);
}
