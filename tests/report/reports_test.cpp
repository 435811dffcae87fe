// The per-object line: the measures of tracked objects in the exact field
// widths, the fit columns, and the line in the per-object file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "report/reports.h"
#include "image/imagepass.h"
#include "core/state.h"
#include "tests/measure/tracker_support.h"

namespace {

class ObjectLines : public ::testing::Test {
 protected:
  void SetUp() override { useUnitPixelsNoFilters(); }
  void TearDown() override { initState(); }
};

// The per-object lines of the tracked objects, for the column settings in force.
std::vector<std::string> objectLines(const Tracked& t) {
  std::vector<std::string> lines;
  for (const ObjectMeasures& o : t.objects)
    lines.push_back(formatObjectLine(o, app.settings.positionColumns, app.settings.slopeColumns));
  return lines;
}

TEST_F(ObjectLines, InExactWidths) {
  // the single pixel: the circle case, one column and one line (no fit)
  Tracked pixel = trackText({".....", "..#..", "....."});
  EXPECT_EQ(objectLines(pixel),
            std::vector<std::string>{
                "       1    3.2361    1.0000    1.0301    1.0301    2.0    3.0    3.0    3.0   ------    ------    -----"});
  EXPECT_DOUBLE_EQ(pixel.objects[0].length, (2 * std::sqrt(1.25) + 1) / 3.1415926535);

  // the 20-pixel line, accepted by the default filters; end is the line on
  // which it was found ended
  initState();
  currentImage().halfPixelWidth = currentImage().halfPixelHeight = 0.5;
  Tracked line = trackText(std::vector<std::string>(20, "..#.."));
  EXPECT_EQ(objectLines(line),
            std::vector<std::string>{
                "       1   40.0000   20.0000   18.9443    1.0557    1.0   21.0    3.0    3.0   ------    ------    -----"});
  EXPECT_EQ(line.run->objectCount, 1u);
  EXPECT_EQ(line.run->acceptedPixels, 20);

  // without the extra columns
  app.settings.positionColumns = false;
  app.settings.slopeColumns = false;
  line = trackText(std::vector<std::string>(20, "..#.."));
  EXPECT_EQ(objectLines(line), std::vector<std::string>{"       1   40.0000   20.0000   18.9443    1.0557"});
}

TEST_F(ObjectLines, FitColumns) {
  // slope 5/6, intercept 0, r2 5/6
  Tracked t = trackText({"##.....", ".##....", "..##...", "...##..", "......."});
  ASSERT_EQ(t.objects.size(), 1u);
  std::string line = objectLines(t)[0];
  EXPECT_EQ(line.substr(line.size() - 28), "    0.833     0.000   0.8333");
  // one line only: no variance in y, the dashes
  t = trackText({".......", ".#####.", "......."});
  ASSERT_EQ(t.objects.size(), 1u);
  line = objectLines(t)[0];
  EXPECT_EQ(line.substr(line.size() - 28), "   ------    ------    -----");
}

TEST_F(ObjectLines, FitNumbersOfAThousandOrMoreAreScientific) {
  ObjectMeasures o;
  o.number = 12;
  o.hasFit = true;
  o.slope = 12345.678f;
  o.intercept = -999.9f;
  o.r2 = 0.5f;
  std::string line = formatObjectLine(o, false, true);
  EXPECT_EQ(line.substr(48), " 1.23E+04  -999.900   0.5000");
  o.intercept = -1000.0f;
  line = formatObjectLine(o, false, true);
  EXPECT_EQ(line.substr(48, 19), " 1.23E+04 -1.00E+03");
}

// Resolutions of 1e-9 or 1e9 per unit make values wider than their
// columns: blanks still part every column, and ordinary values keep their
// exact widths.
TEST_F(ObjectLines, ValuesWiderThanTheirColumnsStayApart) {
  struct Wide {
    const char* id;
    double perimeter, area, top, left;
    float slope;
    std::size_t fields;  // what a reader splitting at blanks finds
    const char* line;
  };
  const Wide cases[] = {
      {.id = "ordinary", .perimeter = 12.5, .area = 3, .top = 1, .left = 2, .slope = 0.5f, .fields = 12,
       .line = "       1   12.5000    3.0000    1.0000    1.0000    1.0    2.0    2.0    3.0    0.500     1.000   0.5000"},
      {.id = "18-digit perimeter", .perimeter = 123456789012.5, .area = 3, .top = 1, .left = 2, .slope = 0.5f,
       .fields = 12,
       .line = "       1 123456789012.5000    3.0000    1.0000    1.0000    1.0    2.0    2.0    3.0    0.500     1.000   0.5000"},
      {.id = "every column too wide", .perimeter = 1e12, .area = 1e12, .top = 1e9, .left = 1e9, .slope = 0.5f,
       .fields = 12, .line = nullptr},
  };
  for (const Wide& c : cases) {
    SCOPED_TRACE(c.id);
    ObjectMeasures o;
    o.number = 1;
    o.perimeter = c.perimeter;
    o.area = c.area;
    o.length = o.width = 1;
    o.top = c.top;
    o.end = 2;
    o.left = c.left;
    o.right = 3;
    o.hasFit = true;
    o.slope = c.slope;
    o.intercept = 1;
    o.r2 = 0.5f;
    std::string line = formatObjectLine(o, true, true);
    if (c.line != nullptr) {
      EXPECT_EQ(line, c.line);
    }
    std::size_t fields = 0;
    for (std::size_t i = 0; i < line.size(); ++i)
      if (line[i] != ' ' && (i == 0 || line[i - 1] == ' ')) ++fields;
    EXPECT_EQ(fields, c.fields) << line;
  }
}

TEST_F(ObjectLines, WrittenToTheObjectFileOnlyWhenItIsOpen) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  Tracked t = trackText({".....", "..#..", "....."});
  ASSERT_EQ(t.objects.size(), 1u);
  OutputFiles files;
  files.objectFile = file;
  writeObjectLine(files, t.objects[0]);  // not open: nothing
  files.objectFileOpen = true;
  writeObjectLine(files, t.objects[0]);
  std::rewind(file);
  char buffer[256] = {};
  size_t got = std::fread(buffer, 1, sizeof buffer - 1, file);
  std::fclose(file);
  EXPECT_EQ(std::string(buffer, got), objectLines(t).at(0) + "\r\n");
}

}  // namespace
