// The analysis on the graphics screen (headless): the white image area,
// the object pixels of every tracked line in black at the display scale,
// the pause, the return to text, and Esc and Right arrow during the run.
#include <string>
#include <vector>

#include "app/analysisscreen.h"
#include "core/state.h"
#include "graphics/graphicsdialog.h"
#include "image/imagepass.h"
#include "image/tiffheader.h"
#include "platform/screen/graphics.h"
#include "tests/app/app_fixture.h"

using fixtures::TempDir;

namespace {

// A bitmap of width x height with the object pixels isObject(x, y) says
// (x and y from 1).
template <typename F>
std::vector<std::string> bitmap(int width, int height, F isObject) {
  std::vector<std::string> rows;
  for (int y = 1; y <= height; ++y) {
    std::string row;
    for (int x = 1; x <= width; ++x) row += isObject(x, y) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

bool pattern(int x, int y) { return (x / 7 + y / 5) % 3 == 0 || x == y; }

struct Display : testing::Test {
  TempDir dir;
  void SetUp() override {
    startProgramScreen();
    startHeadlessGraphics();
    app.settings.graphicsDuringAnalysis = true;
    app.fileCount = 1;
  }
  void TearDown() override { releaseImageBuffers(currentImage()); }
  void open(const std::vector<std::string>& rows) {
    std::string path = dir.file("image.tif");
    ASSERT_TRUE(fixtures::writeBitmapTiff(path, rows));
    app.imageFileName = currentImage().fileName = path;
    readTiffHeader(currentImage());
    int code = 0;
    ASSERT_TRUE(currentImage().imageOk);
    ASSERT_TRUE(allocateImageBuffers(currentImage(), &code));
    app.imageLoaded = true;
  }
};

}  // namespace

// Enlarged 5-fold: image pixel (x, y) is the block (5x, 5y)-(5x + 5, 5y + 5),
// the area (1, 1)-(1005, 755) is white, so that the last column and row
// show too; a look at each block's inside.
TEST_F(Display, EnlargedPixelByPixel) {
  open(bitmap(200, 150, pattern));
  // the screen keeps the drawing after the return to text mode
  ASSERT_EQ(analysisDone, analyzeOnScreen());
  EXPECT_EQ(-5, app.displayScale);
  for (int y = 1; y <= 150; ++y) {
    for (int x = 1; x <= 200; ++x) {
      ASSERT_EQ(pattern(x, y) ? 0 : 15, screenPixel(5 * x + 2, 5 * y + 2)) << x << "," << y;
    }
  }
  EXPECT_EQ(15, screenPixel(1, 1));      // the area's first pixel
  EXPECT_EQ(15, screenPixel(1005, 4));   // its last column, above the first block row
  EXPECT_EQ(0, screenPixel(1006, 4));    // beyond it, the black screen
  EXPECT_EQ(15, screenPixel(4, 755));
  EXPECT_EQ(0, screenPixel(4, 756));
  EXPECT_EQ(0, screenPixel(0, 0));
  EXPECT_EQ((PaletteEntry{63, 63, 63}), screenPalette()[15]);
  EXPECT_FALSE(graphicsShown());
  EXPECT_FALSE(app.graphicsActive);
}

// Reduced 3-fold: only pixels whose x and line are multiples of 3 are
// drawn, pixel (3X, 3Y) at (X, Y).
TEST_F(Display, ReducedPixelByPixel) {
  open(bitmap(2100, 30, pattern));
  ASSERT_EQ(analysisDone, analyzeOnScreen());
  EXPECT_EQ(3, app.displayScale);
  for (int y = 1; y <= 10; ++y) {
    for (int x = 1; x <= 700; ++x) {
      ASSERT_EQ(pattern(3 * x, 3 * y) ? 0 : 15, screenPixel(x, y)) << x << "," << y;
    }
  }
  EXPECT_EQ(0, screenPixel(701, 5));
  EXPECT_EQ(0, screenPixel(5, 11));
}

TEST_F(Display, PauseAndReturnToText) {
  struct Case {
    const char* id;
    bool pause;
    uint32_t files;
    uint64_t waitedMs;
    int keysTaken;
  };
  const Case cases[] = {
      {"no-pause", false, 1, 0, 0},
      {"one-image-waits-for-a-key", true, 1, 0, 2},
      {"batch-waits-5000-ms", true, 3, 5000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    SetUp();
    open(bitmap(20, 1, pattern));
    app.settings.pauseBetweenImages = c.pause;
    app.fileCount = c.files;
    // one row: the keyboard is never polled, so the key is the pause's,
    // read whole, or left alone
    pushExtendedKey(scanRight);
    ASSERT_EQ(analysisDone, analyzeOnScreen());
    EXPECT_EQ(c.waitedMs, virtualTimeMs());
    EXPECT_EQ(std::size_t(2 - c.keysTaken), pendingKeys());
    EXPECT_FALSE(graphicsShown());
    EXPECT_FALSE(app.graphicsActive);
    releaseImageBuffers(currentImage());
  }
}

TEST_F(Display, EscAndRightArrowLeaveGraphics) {
  struct Case {
    int scan;  // 0: Esc
    AnalysisOutcome outcome;
  };
  for (Case c : {Case{0, analysisBatchAbandoned}, Case{scanRight, analysisAbandoned}}) {
    SetUp();
    open(bitmap(20, 10, pattern));
    if (c.scan == 0) pushKey(27); else pushExtendedKey(uint8_t(c.scan));
    EXPECT_EQ(c.outcome, analyzeOnScreen());
    EXPECT_FALSE(graphicsShown());
    EXPECT_FALSE(app.graphicsActive);
    releaseImageBuffers(currentImage());
  }
}

TEST_F(Display, GraphicsOffOrGivenUpDrawNothing) {
  open(bitmap(20, 10, pattern));
  app.settings.graphicsDuringAnalysis = false;
  EXPECT_EQ(analysisDone, analyzeOnScreen());
  EXPECT_TRUE(headlessGraphicsOpens().empty());

  app.settings.graphicsDuringAnalysis = true;
  failHeadlessGraphics(graphNotDetected, 1);
  pushKey(13);  // the error box's OK
  EXPECT_EQ(analysisDone, analyzeOnScreen());
  EXPECT_FALSE(app.settings.graphicsDuringAnalysis);
  for (uint8_t v : screenIndices()) ASSERT_EQ(0, v);
}

// The analysis fits the image into screenMaxX x screenMaxY (1023 x 767): an
// image exactly 1023 pixels wide is halved, as every image as wide as its
// area is.
TEST_F(Display, ScaleOverTheWholeScreen) {
  struct Case {
    int width, height, scale;
  };
  for (Case c : {Case{1023, 4, 2}, Case{1022, 4, 1}, Case{200, 767, 2}, Case{200, 766, 1}, Case{100, 50, -10}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    SetUp();
    open(bitmap(c.width, c.height, [](int, int) { return false; }));
    ASSERT_EQ(analysisDone, analyzeOnScreen());
    EXPECT_EQ(c.scale, app.displayScale);
    releaseImageBuffers(currentImage());
  }
}
