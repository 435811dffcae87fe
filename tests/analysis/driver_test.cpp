// The analysis driver and the reports, on small bitmaps written by netpbm:
// exact per-object lines, summary lines and screen summaries; the window
// protocol's first and last lines; a file cut short; the shared output file;
// the object stack's capacity; and object counts and areas against a plain
// whole-image labelling on random images, with every binary operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "analysis/driver.h"
#include "core/bitrows.h"
#include "image/imagepass.h"
#include "report/reports.h"
#include "report/binarytiff.h"
#include "report/textreports.h"
#include "core/state.h"
#include "binary/binaryops.h"
#include "image/linereader.h"
#include "image/tiffwriter.h"
#include "measure/objects.h"
#include "tests/support/fixtures.h"

using fixtures::TempDir;

namespace {

// the output files of the analyses, as the batch tool or the dialogs fill them
OutputFiles driverFiles;

std::string notices;  // every notice raised, one line each

void collectNotice(NoticeCode code, uint32_t a, uint32_t b, void*) { notices += noticeText(code, a, b) + "\n"; }

void collectScreen(const std::vector<std::string>& lines, void* user) {
  auto* screen = static_cast<std::vector<std::string>*>(user);
  screen->insert(screen->end(), lines.begin(), lines.end());
}

std::string drain(std::FILE* file) {
  std::string text;
  if (file == nullptr) return text;
  std::fflush(file);
  std::rewind(file);
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  return text;
}

struct Outputs {
  bool summary = true, objects = true, shared = false;
  std::FILE* summaryFile = nullptr;
  std::FILE* objectFile = nullptr;
  Outputs() {
    summaryFile = std::tmpfile();
    objectFile = std::tmpfile();
  }
  ~Outputs() {
    std::fclose(summaryFile);
    std::fclose(objectFile);
  }
};

struct Analysed {
  AnalysisOutcome outcome = analysisNotOpened;
  ImageResults results;
  std::vector<std::string> screen;
};

// Settings for the tests: no filters unless a case sets them.
Settings testSettings(uint8_t operation = opNone, uint8_t coefficient = 3) {
  Settings s;
  s.graphicsDuringAnalysis = false;
  s.minObjectArea = 0;
  s.minLengthWidthRatio = 0;
  s.binaryOperation = operation;
  s.testCoefficient = coefficient;
  s.upperThreshold = 127;  // grey images: dark pixels are objects
  s.lowerThreshold = 0;
  return s;
}

// The poll of analyse: abandons with `verdict` before line `at` (0 never).
struct Abandoning {
  uint32_t at = 0;
  LineVerdict verdict = lineContinue;
};
Abandoning abandoning;

LineVerdict abandonHook(void*, uint32_t nextLine) {
  return nextLine == abandoning.at ? abandoning.verdict : lineContinue;
}

// Analyses one image file as the batch tool does, with the outputs given.
Analysed analyse(const std::string& path, const Settings& settings, Outputs& out, const std::string& tiff = "",
                 Abandoning abandon = {}) {
  Analysed a;
  abandoning = abandon;
  app.settings = settings;
  app.imageFileName = currentImage().fileName = path;
  app.fileList.assign(1, FileEntry{std::filesystem::path(path).filename().string(), 0, 0});
  app.fileIndex = 1;
  app.fileCount = 1;
  app.noticeHook = collectNotice;
  EXPECT_EQ(openImageForAnalysis(currentImage(), {.strict = true}).result, imageReady) << path;
  driverFiles.summaryFileOpen = out.summary;
  driverFiles.summaryFile = out.summary && !out.shared ? out.summaryFile : nullptr;
  driverFiles.objectFileOpen = out.objects;
  driverFiles.objectFile = out.objects ? out.objectFile : nullptr;
  driverFiles.sharedOutputFile = out.shared;
  driverFiles.tiffFileName = tiff;
  driverFiles.tiffOutput = driverFiles.tiffFileCreated = !tiff.empty();
  TextReports text;
  text.files = &driverFiles;
  text.show = collectScreen;
  text.showUser = &a.screen;
  BinaryTiff binary;
  binary.files = &driverFiles;
  ReportSink sink;
  addReportWriter(sink, binaryTiffWriter(binary));
  addReportWriter(sink, textReportWriter(text));
  AnalysisHooks hooks;
  hooks.sink = &sink;
  if (abandon.at != 0) hooks.beforeRow = abandonHook;
  currentImage().settings = app.settings;
  a.outcome = analyzeImage(currentImage(), &hooks, &a.results);
  closeImageForAnalysis(currentImage());
  app.noticeHook = nullptr;
  return a;
}

class Driver : public ::testing::Test {
 protected:
  void SetUp() override {
    initState();
    notices.clear();
    // a stack of 4097 records (ids up to 4096), so that small images fill it
    limitObjectStack(smallStack);
  }
  void TearDown() override { limitObjectStack(stackLimit); }
  static constexpr uint32_t smallStack = 4097;
  static constexpr int smallCapacity = 4096;
  TempDir dir;
  // An image from text rows; the file is named after the case.
  std::string bitmap(const std::string& name, const std::vector<std::string>& rows) {
    std::string path = dir.file(name);
    EXPECT_TRUE(fixtures::writeBitmapTiff(path, rows));
    return path;
  }
};

std::vector<std::string> objectLines(Outputs& out) {
  std::vector<std::string> all = fixtures::lines(drain(out.objectFile));
  // the block's first line is the name, and a summary file makes it end in an empty line
  std::vector<std::string> objects;
  for (std::size_t i = 1; i < all.size(); ++i)
    if (!all[i].empty()) objects.push_back(all[i]);
  return objects;
}

// ---- shapes with their exact lines -------------------------------------------------

struct ShapeCase {
  const char* id;
  std::vector<std::string> rows;
  std::vector<std::string> objectLines;  // with position and slope columns, unit pixels
};

const char* const dashes = "   ------    ------    -----";

TEST_F(Driver, ShapesGiveTheirExactObjectLines) {
  const std::vector<ShapeCase> cases = {
      {.id = "single-pixel",
       .rows = {".....", "..#..", "....."},
       // perimeter 2 x sqrt(1.25) + 1, area 1; compact, so length = width = P / pi; ends on line 3
       .objectLines =
           {std::string("       1    3.2361    1.0000    1.0301    1.0301    2.0    3.0    3.0    3.0") + dashes}},
      {.id = "twenty-pixel-line",
       .rows = std::vector<std::string>(20, "..#.."),
       // one segment a side from the top centre to the bottom centre; closed by the call after the last line
       .objectLines =
           {std::string("       1   40.0000   20.0000   18.9443    1.0557    1.0   21.0    3.0    3.0") + dashes}},
      {.id = "ten-by-ten-square",
       .rows = {"............", ".##########.", ".##########.", ".##########.", ".##########.", ".##########.",
        ".##########.", ".##########.", ".##########.", ".##########.", ".##########.", "............"},
       .objectLines =
           {"       1   36.2215  100.0000   11.5297   11.5297    2.0   12.0    2.0   11.0    0.000     6.500   0.0000"}},
      {.id = "u-open-upward",
       .rows = {"........", ".#....#.", ".#....#.", ".#....#.", ".######.", "........"},
       .objectLines =
           {"       1   21.5904   12.0000    9.5370    1.2583    2.0    6.0    2.0    7.0    0.000     4.000   0.0000"}},
      {.id = "inverted-u",
       .rows = {"........", ".######.", ".#....#.", ".#....#.", ".#....#.", "........"},
       .objectLines =
           {"       1   20.8861   12.0000    9.1285    1.3146    2.0    6.0    2.0    7.0    0.000     3.000   0.0000"}},
      {.id = "triple-merge",
       .rows = {".......", ".#.#.#.", ".#.#.#.", ".#####.", "......."},
       .objectLines =
           {"       1   18.3663   11.0000    7.7669    1.4163    2.0    5.0    2.0    6.0    0.000     3.182   0.0000"}},
      {.id = "ring",
       .rows = {".......", ".#####.", ".#...#.", ".#...#.", ".#...#.", ".#####.", "......."},
       .objectLines =
           {"       1   25.4775   16.0000   11.3261    1.4127    2.0    7.0    2.0    6.0    0.000     4.000   0.0000"}},
      {.id = "fork-then-merge-one-object",  // a branch merged into another record stays one object
       .rows = {"..#...", ".#.##.", "#....#", "#..#.#", "....#."},
       .objectLines =
           {"       1   24.2534   10.0000   11.2368    0.8899    1.0    6.0    1.0    6.0    0.125     2.539   0.0356"}},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.id);
    Outputs out;
    Analysed a = analyse(bitmap(std::string(c.id) + ".tif", c.rows), testSettings(), out);
    EXPECT_EQ(a.outcome, analysisDone);
    EXPECT_EQ(objectLines(out), c.objectLines);
  }
}

// ---- the reports -------------------------------------------------------------------

TEST_F(Driver, ScreenSummaryAndSummaryLineOfAnAcceptedObject) {
  Outputs out;
  Settings s = testSettings();
  s.minObjectArea = 0.01;
  s.minLengthWidthRatio = 3.0;
  Analysed a = analyse(bitmap("line.tif", std::vector<std::string>(20, "..#..")), s, out);
  const std::vector<std::string> screen = {
      "line.tif:",
      "",
      "  width       =       5,  X-resolution =    1.00 pixels per pixel",
      "  height      =      20,  Y-resolution =    1.00 pixels per pixel",
      "  Area        =       20 pixels",
      "              =   20.000 pixel\u00b2    ( 20.000% of image)",
      "",
      "  Number of objects =    1",
      "  Total Perimeter   =   40.0000 pixel",
      "  Total Length      =   18.9443 pixel",
      "  Lumped Width      =    1.0557 pixel",
      "",
  };
  EXPECT_EQ(a.screen, screen);
  EXPECT_EQ(drain(out.summaryFile), "line.tif:          1    40.0000    20.0000    18.9443     1.0557\r\n");
  // the block: name, the object's line, and (a summary file being open) an empty line
  std::string block = drain(out.objectFile);
  EXPECT_EQ(block.substr(0, 11), "line.tif:\r\n");
  EXPECT_EQ(block.substr(block.size() - 4), "\r\n\r\n");
}

TEST_F(Driver, IgnoredObjectsLeaveZerosAndNoPixelCount) {
  Outputs out;
  Settings s = testSettings();
  s.minLengthWidthRatio = 3.0;  // the square is compact (ratio 1): ignored, its pixels taken off
  std::vector<std::string> rows(12, "............");
  for (int i = 1; i <= 10; ++i) rows[i] = ".##########.";
  Analysed a = analyse(bitmap("square.tif", rows), s, out);
  ASSERT_EQ(a.screen.size(), 12u);
  EXPECT_EQ(a.screen[4], "  Area        =        0 pixels");
  EXPECT_EQ(a.screen[5], "              =    0.000 pixel\u00b2    (  0.000% of image)");
  EXPECT_EQ(a.screen[7], "  Number of objects =    0");
  EXPECT_EQ(a.screen[10], "  Lumped Width      =    0.0000 pixel");
  EXPECT_EQ(drain(out.summaryFile), "square.tif:        0     0.0000     0.0000     0.0000     0.0000\r\n");
  EXPECT_EQ(drain(out.objectFile), "square.tif:\r\n\r\n");
}

TEST_F(Driver, SharedFileAndBlocksWithoutSummary) {
  std::string a = bitmap("a.tif", {".....", "..#..", "....."});
  std::string b = bitmap("b.tif", std::vector<std::string>(4, ".#..."));
  {
    Outputs out;
    out.shared = true;  // summary lines go into the per-object file
    analyse(a, testSettings(), out);
    analyse(b, testSettings(), out);
    EXPECT_EQ(drain(out.objectFile),
              "a.tif:\r\n"
              "       1    3.2361    1.0000    1.0301    1.0301    2.0    3.0    3.0    3.0   ------    ------    -----\r\n"
              "Summary of a.tif:\r\n"
              "    1     3.2361     1.0000     1.0301     0.9708\r\n"
              "\r\n"
              "b.tif:\r\n"
              "       1    8.0000    4.0000    2.0000    2.0000    1.0    5.0    2.0    2.0   ------    ------    -----\r\n"
              "Summary of b.tif:\r\n"
              "    1     8.0000     4.0000     2.0000     2.0000\r\n"
              "\r\n");
    EXPECT_EQ(drain(out.summaryFile), "");
  }
  {
    Outputs out;
    out.summary = false;  // no summary file: the blocks follow each other directly
    Settings s = testSettings();
    s.positionColumns = s.slopeColumns = false;
    analyse(a, s, out);
    analyse(b, s, out);
    EXPECT_EQ(drain(out.objectFile),
              "a.tif:\r\n       1    3.2361    1.0000    1.0301    1.0301\r\n"
              "b.tif:\r\n       1    8.0000    4.0000    2.0000    2.0000\r\n");
  }
}

TEST(Reports, HeaderLinesAndLongNames) {
  EXPECT_EQ(summaryHeaderLine(), "FileName,  # Objects, Perimeter,      Area,    Length,     Width");
  EXPECT_EQ(objectHeaderLine(false, false), "Object #, Perimeter,  Area,     Length,   Width:");
  EXPECT_EQ(objectHeaderLine(true, true),
            "Object #, Perimeter,  Area,     Length,   Width,   Top,   End,   Left,  Rt,     Slope    Intercept r\u00b2:");
  ImageResults r;
  r.name = "ABCDEFGH.TIF";  // 8.3: the name, the colon and two blanks, the count at column 16
  EXPECT_EQ(summaryLine(r, true).substr(0, 20), "ABCDEFGH.TIF:      0");
  r.name = "a-much-longer-name.tif";  // a longer start is not shortened
  EXPECT_EQ(summaryLine(r, true).substr(0, 29), "a-much-longer-name.tif:     0");
  r.totalArea = 123456789.5;  // a value wider than its field takes the room it needs
  EXPECT_EQ(summaryLine(r, false), "    0     0.0000 123456789.5000     0.0000     0.0000");
}

// ---- the window protocol -------------------------------------------------------------

struct ProtocolCase {
  const char* id;
  uint8_t operation, coefficient;
  int pixelLine;         // the one object pixel's line in a 5 x 5 image, column 3
  int64_t pixelsAfter;   // object pixels once the operation is done
};

TEST_F(Driver, FirstAndLastLinesOfTheWindow) {
  const std::vector<ProtocolCase> cases = {
      // line 1 gets no first pass
      {.id = "dilate-line-1-unchanged-grows-below", .operation = opDilation, .coefficient = 1, .pixelLine = 1,
       .pixelsAfter = 4},
      {.id = "dilate-middle", .operation = opDilation, .coefficient = 1, .pixelLine = 3, .pixelsAfter = 9},
      // nothing below the image
      {.id = "dilate-last-line", .operation = opDilation, .coefficient = 1, .pixelLine = 5, .pixelsAfter = 6},
      {.id = "erode-line-1-survives", .operation = opErosion, .coefficient = 8, .pixelLine = 1, .pixelsAfter = 1},
      {.id = "erode-middle-vanishes", .operation = opErosion, .coefficient = 8, .pixelLine = 3, .pixelsAfter = 0},
      // line 1: the second pass alone
      {.id = "open-line-1-only-dilated", .operation = opOpening, .coefficient = 1, .pixelLine = 1, .pixelsAfter = 6},
      {.id = "open-middle-vanishes", .operation = opOpening, .coefficient = 8, .pixelLine = 3, .pixelsAfter = 0},
      // dilated to 3 x 3, then all but the centre eroded
      {.id = "close-middle-back-to-one", .operation = opClosing, .coefficient = 1, .pixelLine = 3, .pixelsAfter = 1},
      // the row below, dilated in the flush, keeps line 5's centre
      {.id = "close-last-line", .operation = opClosing, .coefficient = 1, .pixelLine = 5, .pixelsAfter = 1},
  };

  for (const ProtocolCase& c : cases) {
    SCOPED_TRACE(c.id);
    std::vector<std::string> rows(5, ".....");
    rows[c.pixelLine - 1][2] = '#';
    Outputs out;
    Analysed a = analyse(bitmap(std::string(c.id) + ".tif", rows), testSettings(c.operation, c.coefficient), out);
    EXPECT_EQ(a.outcome, analysisDone);
    EXPECT_EQ(a.results.objectPixelTotal, c.pixelsAfter);
    EXPECT_EQ(lastAnalysisLines(currentImage()), 5u);  // the file's directory follows the rows: never read as rows
  }
}

TEST_F(Driver, ShortImagesTrackEveryRowOnce) {
  for (uint8_t op = opNone; op <= opClosing; ++op) {
    for (int height = 1; height <= 3; ++height) {
      SCOPED_TRACE(std::to_string(op) + "/" + std::to_string(height));
      Outputs out;
      Analysed a = analyse(bitmap("short.tif", std::vector<std::string>(height, ".##.")), testSettings(op, 8), out);
      EXPECT_EQ(a.outcome, analysisDone);
      EXPECT_EQ(lastAnalysisLines(currentImage()), uint32_t(height));
      EXPECT_EQ(a.results.objectPixelTotal, 2 * height);  // coefficient 8 changes nothing here
      EXPECT_TRUE(notices.empty()) << notices;
    }
  }
}

// The binary TIFF written during the pass holds the thresholded (and
// operated) rows; netpbm reads it back.
TEST_F(Driver, BinaryTiffOfThePass) {
  std::string grey = dir.file("grey.tif");
  ASSERT_TRUE(fixtures::writeGreyTiff(grey, {{200, 10, 200, 127, 128}, {0, 255, 128, 127, 90}, {30, 30, 30, 200, 200}}));
  std::string tiff = dir.file("binary.tif");
  Outputs out;
  Analysed a = analyse(grey, testSettings(), out, tiff);
  EXPECT_EQ(a.outcome, analysisDone);
  EXPECT_FALSE(driverFiles.tiffOutput);  // written for this image only
  EXPECT_TRUE(driverFiles.tiffFileName.empty());
  EXPECT_EQ(driverFiles.tiffFile, nullptr);
  std::string pbm = dir.file("binary.pbm");
  ASSERT_EQ(fixtures::run("tifftopnm -plain " + fixtures::shellQuote(tiff) + " > " + fixtures::shellQuote(pbm) +
                          " 2>/dev/null"),
            0);
  // values up to 127 are objects (black, 1 in a PBM)
  EXPECT_EQ(fixtures::readFile(pbm), "P1\n5 3\n01010\n10011\n11100\n");
}

// ---- a file cut short -----------------------------------------------------------------

// A bilevel TIFF whose header promises 200 rows, with only `rows` of them
// present: a vertical line in column 4.
std::string cutFile(const TempDir& dir, int rows) {
  uint8_t header[186];
  buildTiffHeader(header, 8, 200, 1.0, 1.0, false);
  std::string bytes(reinterpret_cast<const char*>(header), sizeof header);
  bytes.append(static_cast<std::size_t>(rows), '\x10');  // 1 = black, most significant bit leftmost
  std::string path = dir.file("cut" + std::to_string(rows) + ".tif");
  fixtures::writeFile(path, bytes);
  return path;
}

TEST_F(Driver, CutFileCountsOnlyTheRowsFound) {
  for (uint8_t op : {uint8_t(opNone), uint8_t(opDilation)}) {
    SCOPED_TRACE(int(op));
    notices.clear();
    Outputs out;
    Analysed a = analyse(cutFile(dir, 100), testSettings(op, 8), out);
    EXPECT_EQ(a.outcome, analysisShortFile);
    EXPECT_EQ(lastAnalysisLines(currentImage()), 100u);
    EXPECT_NE(notices.find("gives a height of 200 lines, but only 100 lines were found"), std::string::npos)
        << notices;
    // the line's 100 pixels end on line 101, the closing call after the last row found
    std::vector<std::string> objects = objectLines(out);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].substr(0, 76),
              "       1  200.0000  100.0000   98.9898    1.0102    1.0  101.0    4.0    4.0");
    EXPECT_EQ(a.screen.size(), 12u);  // the summary is still shown
  }
}

TEST_F(Driver, CutWhilePrimingStillTracksTheRowsFound) {
  Outputs out;
  Analysed a = analyse(cutFile(dir, 2), testSettings(opClosing, 8), out);
  EXPECT_EQ(a.outcome, analysisShortFile);
  EXPECT_EQ(lastAnalysisLines(currentImage()), 2u);
  EXPECT_EQ(a.results.objectPixelTotal, 2);
  EXPECT_NE(notices.find("only 2 lines were found"), std::string::npos) << notices;
}

// ---- the object stack's capacity -------------------------------------------------------

// A comb: a bar, then `teeth` one-pixel teeth below it, each a branch of
// the one object, all open at once.
std::vector<std::string> comb(int teeth) {
  std::string bar(static_cast<std::size_t>(2 * teeth + 1), '#');
  bar.front() = bar.back() = '.';
  std::string row(bar.size(), '.');
  for (int t = 0; t < teeth; ++t) row[static_cast<std::size_t>(2 * t + 1)] = '#';
  return {bar, row, row};
}

// With the stack limited to 4097 records, 4095 branches open at once fit;
// the 4096th does not.
TEST_F(Driver, AllBranchesButTheLastRecordFitTheNextDoesNot) {
  for (int teeth : {511, 512, smallCapacity - 1}) {
    SCOPED_TRACE(teeth);
    Outputs out;
    Analysed a = analyse(bitmap("comb.tif", comb(teeth)), testSettings(), out);
    EXPECT_EQ(a.outcome, analysisDone);
    EXPECT_EQ(a.results.objectCount, 1u);
    EXPECT_EQ(a.results.acceptedPixels, 2 * teeth - 1 + 2 * teeth);
    EXPECT_TRUE(notices.empty()) << notices;
  }
  {
    Outputs out;
    Analysed a = analyse(bitmap("comb512.tif", comb(smallCapacity)), testSettings(), out);
    EXPECT_EQ(a.outcome, analysisStackFull);
    EXPECT_NE(notices.find("Collision!"), std::string::npos) << notices;
    EXPECT_TRUE(a.screen.empty());  // nothing reported for the image
    EXPECT_EQ(drain(out.summaryFile), "");
    EXPECT_EQ(drain(out.objectFile), "comb512.tif:\r\n");
  }
}

// ---- random images against a whole-image labelling --------------------------------------

using Image = std::vector<std::vector<int>>;  // [line][column], 1 object

// One pass of the operation over the whole image as it was before the pass,
// on columns 2 to width - 1 of the lines given; outside the image is background.
Image pass(const Image& in, bool dilate, int coefficient, int firstLine) {
  Image out = in;
  const int h = int(in.size()), w = int(in[0].size());
  for (int i = firstLine; i < h; ++i) {
    for (int j = 1; j + 1 < w; ++j) {
      if (in[i][j] == (dilate ? 1 : 0)) continue;  // not a candidate
      int count = 0;
      for (int di = -1; di <= 1; ++di)
        for (int dj = -1; dj <= 1; ++dj) {
          int v = (i + di < 0 || i + di >= h) ? 0 : in[i + di][j + dj];
          if (v == (dilate ? 1 : 0)) ++count;
        }
      if (count >= coefficient) out[i][j] = dilate ? 1 : 0;
    }
  }
  return out;
}

// The operation as the window applies it: line 1 misses the first pass.
Image operate(const Image& in, uint8_t op, int coefficient) {
  switch (op) {
    case opDilation: return pass(in, true, coefficient, 1);
    case opErosion: return pass(in, false, coefficient, 1);
    case opOpening: return pass(pass(in, false, coefficient, 1), true, coefficient, 0);
    case opClosing: {
      // the second flush step dilates the background row below the image
      // too, and the last line's erosion sees that row as it came out
      Image below = in;
      below.push_back(std::vector<int>(in[0].size(), 0));
      Image closed = pass(pass(below, true, coefficient, 1), false, coefficient, 0);
      closed.pop_back();
      return closed;
    }
    default: return in;
  }
}

// 8-connected components: their sizes, sorted.
std::vector<int64_t> componentSizes(Image image) {
  std::vector<int64_t> sizes;
  const int h = int(image.size()), w = int(image[0].size());
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) {
      if (image[i][j] != 1) continue;
      int64_t size = 0;
      std::vector<std::pair<int, int>> todo = {{i, j}};
      image[i][j] = 2;
      while (!todo.empty()) {
        auto [y, x] = todo.back();
        todo.pop_back();
        ++size;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            int ny = y + dy, nx = x + dx;
            if (ny >= 0 && ny < h && nx >= 0 && nx < w && image[ny][nx] == 1) {
              image[ny][nx] = 2;
              todo.push_back({ny, nx});
            }
          }
      }
      sizes.push_back(size);
    }
  std::sort(sizes.begin(), sizes.end());
  return sizes;
}

TEST_F(Driver, RandomImagesAgreeWithAWholeImageLabelling) {
  std::mt19937 random(20240611);
  int images = 0;
  for (uint8_t op = opNone; op <= opClosing; ++op) {
    for (int round = 0; round < 30; ++round, ++images) {
      const int w = 3 + int(random() % 38), h = 1 + int(random() % 40);
      const int density = 20 + int(random() % 50), coefficient = 1 + int(random() % 8);
      Image image(static_cast<std::size_t>(h), std::vector<int>(static_cast<std::size_t>(w)));
      std::vector<std::string> rows;
      for (auto& line : image) {
        std::string row;
        for (int& v : line) {
          v = int(random() % 100) < density ? 1 : 0;
          row += v ? '#' : '.';
        }
        rows.push_back(row);
      }
      std::string id = "random-" + std::to_string(images) + " op " + std::to_string(op) + " coefficient " +
                       std::to_string(coefficient);
      SCOPED_TRACE(id);
      Outputs out;
      out.summary = false;
      Settings s = testSettings(op, static_cast<uint8_t>(coefficient));
      s.positionColumns = s.slopeColumns = false;
      Analysed a = analyse(bitmap("random.tif", rows), s, out);
      ASSERT_EQ(a.outcome, analysisDone);
      // every object is accepted with both filters at 0; its area is its pixel count
      std::vector<int64_t> areas;
      for (const std::string& line : objectLines(out)) areas.push_back(std::llround(std::stod(line.substr(18, 10))));
      std::sort(areas.begin(), areas.end());
      EXPECT_EQ(areas, componentSizes(operate(image, op, coefficient)));
    }
  }
}

// ---- the hooks of the interactive program ------------------------------------------------

struct HookLog {
  std::vector<uint32_t> polled;  // the line numbers the poll was asked about
  uint32_t tracked = 0;
  uint32_t abandonAt = 0;  // 0 never
  LineVerdict verdict = lineContinue;
};

LineVerdict pollHook(void* user, uint32_t nextLine) {
  auto* log = static_cast<HookLog*>(user);
  log->polled.push_back(nextLine);
  return nextLine == log->abandonAt ? log->verdict : lineContinue;
}

void trackedLine(void* user, const AnalysisRun&, const RunLine&) { ++static_cast<HookLog*>(user)->tracked; }

TEST_F(Driver, PollBetweenRowsAndAbandoning) {
  std::string path = bitmap("hooks.tif", std::vector<std::string>(6, ".#."));
  auto runWith = [&](HookLog& log, uint8_t op, Outputs& out) {
    app.settings = testSettings(op);
    app.imageFileName = currentImage().fileName = path;
    app.fileList.assign(3, FileEntry{"hooks.tif", 0, 0});
    app.fileIndex = 1;
    app.fileCount = 3;
    app.autoAdvance = true;
    EXPECT_EQ(openImageForAnalysis(currentImage()).result, imageReady);
    driverFiles.summaryFileOpen = driverFiles.objectFileOpen = true;
    driverFiles.summaryFile = out.summaryFile;
    driverFiles.objectFile = out.objectFile;
    TextReports text;
    text.files = &driverFiles;
    text.show = [](const std::vector<std::string>&, void*) {};
    ReportWriter counting;
    counting.user = &log;
    counting.lineTracked = trackedLine;
    ReportSink sink;
    addReportWriter(sink, counting);
    addReportWriter(sink, textReportWriter(text));
    AnalysisHooks hooks;
    hooks.user = &log;
    hooks.beforeRow = pollHook;
    hooks.sink = &sink;
    currentImage().settings = app.settings;
    AnalysisOutcome outcome = analyzeImage(currentImage(), &hooks);
    closeImageForAnalysis(currentImage());
    return outcome;
  };
  {
    // never while priming or flushing: with an operation, before rows 4 to 6 only
    HookLog log;
    Outputs out;
    app.noticeHook = collectNotice;
    EXPECT_EQ(runWith(log, opDilation, out), analysisDone);
    EXPECT_EQ(log.polled, (std::vector<uint32_t>{2, 3, 4}));
    EXPECT_EQ(log.tracked, 6u);
  }
  {
    HookLog log;
    log.abandonAt = 3;
    log.verdict = lineAbandonBatch;  // Esc
    Outputs out;
    EXPECT_EQ(runWith(log, opNone, out), analysisBatchAbandoned);
    EXPECT_EQ(log.polled, (std::vector<uint32_t>{2, 3}));
    // the verdict is the caller's to act on: the file list is left as it was
    EXPECT_EQ(app.fileCount, 3u);
    EXPECT_EQ(app.fileList[2].name, "hooks.tif");
    EXPECT_TRUE(app.autoAdvance);
    EXPECT_EQ(drain(out.summaryFile), "");  // an abandoned image writes no summary
    EXPECT_EQ(drain(out.objectFile), "hooks.tif:\r\n");
  }
  {
    HookLog log;
    log.abandonAt = 2;
    log.verdict = lineAbandonImage;  // the Right arrow: the batch goes on
    Outputs out;
    EXPECT_EQ(runWith(log, opNone, out), analysisAbandoned);
    EXPECT_EQ(app.fileCount, 3u);
    EXPECT_TRUE(app.autoAdvance);
  }
}

// ---- the binary TIFF agrees with its header or is gone ------------------------------------

struct TiffHeaderValues {
  uint32_t height = 0, rowsPerStrip = 0, byteCount = 0;
};

TiffHeaderValues headerValues(const std::string& bytes) {
  auto at = [&](std::size_t entry, int size) {
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = v << 8 | uint8_t(bytes[26 + 12 * entry + 8 + std::size_t(i)]);
    return v;
  };
  return {at(2, 2), at(8, 2), at(9, 4)};
}

// Each case's TIFF is kept with the rows written, or removed; a failure to
// write it fails the image with the system's reason and reports nothing.
TEST_F(Driver, BinaryTiffNeverContradictsItsHeader) {
  const std::string longName = dir.file(std::string(300, 'x') + ".tif");  // past NAME_MAX
  const std::string comb512 = bitmap("comb512.tif", comb(smallCapacity));
  const std::string lines6 = bitmap("lines6.tif", std::vector<std::string>(6, ".#......"));
  struct Case {
    const char* id;
    std::string image;
    uint8_t operation;
    Abandoning abandon;
    std::string tiff;  // '' : tiff.tif in the test's directory
    AnalysisOutcome outcome;
    int rows;   // rows of the TIFF kept; -1: no TIFF left
    int error;  // lastTiffError(currentImage())
  };
  const Case cases[] = {
      {"cut at 100 of 200 rows", cutFile(dir, 100), opNone, {}, "", analysisShortFile, 100, 0},
      {"cut at 100 of 200 rows, dilation", cutFile(dir, 100), opDilation, {}, "", analysisShortFile, 100, 0},
      {"cut before its first row", cutFile(dir, 0), opNone, {}, "", analysisShortFile, -1, 0},
      {"whole", lines6, opClosing, {}, "", analysisDone, 6, 0},
      {"object stack full", comb512, opNone, {}, "", analysisStackFull, -1, 0},
      {"Right arrow", lines6, opNone, {3, lineAbandonImage}, "", analysisAbandoned, -1, 0},
      {"Esc", lines6, opErosion, {3, lineAbandonBatch}, "", analysisBatchAbandoned, -1, 0},
      {"quit key", lines6, opNone, {2, lineQuit}, "", analysisQuit, -1, 0},
      {"name too long", lines6, opNone, {}, longName, analysisTiffFailed, -1, ENAMETOOLONG},
      {"a full disk", lines6, opNone, {}, "/dev/full", analysisTiffFailed, -1, ENOSPC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string tiff = c.tiff.empty() ? dir.file("tiff.tif") : c.tiff;
    Outputs out;
    notices.clear();
    Analysed a = analyse(c.image, testSettings(c.operation, 8), out, tiff, c.abandon);
    EXPECT_EQ(a.outcome, c.outcome);
    EXPECT_EQ(lastTiffError(currentImage()), c.error) << std::strerror(lastTiffError(currentImage()));
    EXPECT_EQ(driverFiles.tiffFile, nullptr);
    if (c.tiff == "/dev/full") {
      // the device stays, see below
    } else if (c.rows < 0) {
      std::error_code unreadable;  // a name too long is no file either
      EXPECT_FALSE(std::filesystem::exists(tiff, unreadable));
    } else {
      std::string bytes = fixtures::readFile(tiff);
      ASSERT_EQ(bytes.size(), 186u + std::size_t(c.rows));  // one byte a row at these widths
      TiffHeaderValues v = headerValues(bytes);
      EXPECT_EQ(v.height, uint32_t(c.rows));
      EXPECT_EQ(v.rowsPerStrip, uint32_t(c.rows));
      EXPECT_EQ(v.byteCount, uint32_t(c.rows));
      // libtiff reads it without a complaint
      std::string tool = fixtures::shellQuote(dir.file("tool.txt"));
      EXPECT_EQ(fixtures::run("tiffinfo -D " + fixtures::shellQuote(tiff) + " > " + tool + " 2>&1"), 0);
      EXPECT_EQ(fixtures::readFile(dir.file("tool.txt")).find("rror"), std::string::npos)
          << fixtures::readFile(dir.file("tool.txt"));
      std::filesystem::remove(tiff);
    }
    if (c.error != 0) {
      EXPECT_EQ(drain(out.summaryFile), "");  // nothing of the image is reported
      EXPECT_EQ(drain(out.objectFile), "");
      EXPECT_TRUE(a.screen.empty());
    }
  }
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));  // an output that is no file stays
}

}  // namespace

// The analysis reads grey rows and thresholds them in one sweep into packed
// rows; it must leave exactly what reading and then thresholding leaves, for
// both polarities, widths that are no multiple of the vector width, and
// thresholds beyond the 8-bit scale or crossed.
TEST_F(Driver, ThresholdedReadEqualsReadThenThreshold) {
  std::mt19937 random(20261230);
  struct Range {
    uint16_t lower, upper;
  };
  const Range ranges[] = {
      {.lower = 0, .upper = 140}, {.lower = 50, .upper = 200}, {.lower = 200, .upper = 50},
      {.lower = 0, .upper = 255}, {.lower = 255, .upper = 255}, {.lower = 0, .upper = 0},
      {.lower = 100, .upper = 900}, {.lower = 256, .upper = 900}, {.lower = 3, .upper = 3},
  };
  for (int width : {1, 15, 16, 17, 40, 53}) {
    std::vector<std::vector<int>> rows(5, std::vector<int>(width));
    for (auto& row : rows)
      for (int& v : row) v = int(random() % 256);
    std::string path = dir.file("grey" + std::to_string(width) + ".tif");
    ASSERT_TRUE(fixtures::writeGreyTiff(path, rows));
    app.imageFileName = currentImage().fileName = path;
    ASSERT_EQ(openImageForAnalysis(currentImage()).result, imageReady);
    for (uint16_t photometric : {0, 1}) {
      currentImage().image.photometric = photometric;
      for (const Range& r : ranges) {
        SCOPED_TRACE("width " + std::to_string(width) + " photometric " + std::to_string(photometric) + " range " +
                     std::to_string(r.lower) + ".." + std::to_string(r.upper));
        app.settings.lowerThreshold = r.lower;
        app.settings.upperThreshold = r.upper;
        std::vector<uint16_t> line(currentImage().image.width + lineBufferMargin);
        std::vector<uint64_t> expected(bitRowWords(currentImage().image.width)), fused(bitRowWords(currentImage().image.width));
        ASSERT_TRUE(beginImagePass(currentImage()));
        for (int row = 0; row < 5; ++row) {
          ASSERT_TRUE(readImageLine(currentImage(), line.data()));
          thresholdLine(line.data(), currentImage().image.width, r.lower, r.upper);
        }
        packLine(line.data(), currentImage().image.width, expected.data());
        ASSERT_TRUE(beginImagePass(currentImage()));
        for (int row = 0; row < 5; ++row) ASSERT_TRUE(readBinaryRow(currentImage(), fused.data(), r.lower, r.upper));
        EXPECT_EQ(expected, fused);
      }
    }
    closeImageForAnalysis(currentImage());
  }
}
