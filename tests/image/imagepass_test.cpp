// Opening an image for an analysis: the batch tool's strict rules against
// the menu loop's lenient ones, closing, which leaves nothing open, and two
// passes side by side in one process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/state.h"
#include "image/imagepass.h"
#include "image/linereader.h"
#include "tests/support/fixtures.h"

namespace {

TEST(ImagePass, StrictRefusesWhatOnlyAUserCouldConfirm) {
  fixtures::TempDir dir;
  std::string plain = dir.file("plain.tif"), lzw = dir.file("lzw.tif"), floats = dir.file("float.tif");
  ASSERT_TRUE(fixtures::writeGreyTiff(plain, {{0, 90, 200, 255}, {10, 20, 30, 40}}));
  ASSERT_EQ(fixtures::run("tiffcp -c lzw " + fixtures::shellQuote(plain) + " " + fixtures::shellQuote(lzw)), 0);
  ASSERT_EQ(fixtures::run("convert " + fixtures::shellQuote(plain) + " -define quantum:format=floating-point -depth 32 " +
                          "-compress lzw " + fixtures::shellQuote(floats)), 0);
  struct Case {
    std::string path;
    bool strict;
    ImageOpenResult result;
    const char* undecodable;
    ImageReader reader = readerOwn;
  };
  const Case cases[] = {
      {.path = plain, .strict = true, .result = imageReady, .undecodable = ""},
      // what libtiff decodes opens for both, through libtiff
      {.path = lzw, .strict = true, .result = imageReady, .undecodable = "", .reader = readerLibtiff},
      {.path = lzw, .strict = false, .result = imageReady, .undecodable = "", .reader = readerLibtiff},
      {.path = floats, .strict = true, .result = imageUndecodable, .undecodable = "float samples"},
      // the menu loop leaves a questionable header to the image information dialog
      {.path = floats, .strict = false, .result = imageReady, .undecodable = ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + (c.strict ? " strict" : " lenient"));
    initState();
    app.imageFileName = currentImage().fileName = c.path;
    ImageOpening opening = openImageForAnalysis(currentImage(), {.strict = c.strict});
    EXPECT_EQ(opening.result, c.result);
    EXPECT_EQ(opening.undecodable, c.undecodable);
    EXPECT_EQ(currentImage().image.reader, c.reader);
    // buffers only for an image that opened
    EXPECT_EQ(currentImage().lineWindow[1] != nullptr, c.result == imageReady);
    closeImageForAnalysis(currentImage());
    EXPECT_EQ(currentImage().lineWindow[1], nullptr);
    EXPECT_EQ(currentImage().rowBytes, nullptr);
    EXPECT_EQ(currentImage().reading.file, nullptr);
    EXPECT_TRUE(currentImage().image.stripTable.empty());
  }
}

// Every row of path read by a pass of its own, as 16-bit lines.
std::vector<std::vector<uint16_t>> rowsAlone(const std::string& path) {
  ImagePass pass;
  pass.fileName = path;
  std::vector<std::vector<uint16_t>> rows;
  if (openImageForAnalysis(pass, {.strict = true}).result != imageReady || !beginImagePass(pass)) return rows;
  for (uint32_t r = 0; r < pass.image.height && readImageLine(pass, pass.lineWindow[1]); ++r)
    rows.emplace_back(pass.lineWindow[1] + 1, pass.lineWindow[1] + 1 + pass.image.width);
  return rows;
}

// Two passes side by side in one process: their rows interleaved, each pass
// reads its own file, strips and digest as if it were alone. One image is
// stored a row a strip (a strip change at every row), the other in one
// strip; the third pass goes through libtiff beside them.
TEST(ImagePass, TwoPassesReadTheirRowsSideBySide) {
  fixtures::TempDir dir;
  const std::string one = dir.file("one.tif"), strips = dir.file("strips.tif"), other = dir.file("other.tif"),
                    lzw = dir.file("lzw.tif");
  std::vector<std::vector<int>> a, b;
  for (int y = 0; y < 9; ++y) {
    a.push_back({});
    for (int x = 0; x < 70; ++x) a.back().push_back((x * 7 + y * 31) % 256);
  }
  for (int y = 0; y < 5; ++y) b.push_back({255 - y, y * 40, 3, 200, 17});
  ASSERT_TRUE(fixtures::writeGreyTiff(one, a));
  ASSERT_TRUE(fixtures::writeGreyTiff(other, b));
  ASSERT_EQ(fixtures::run("tiffcp -r 1 " + fixtures::shellQuote(one) + " " + fixtures::shellQuote(strips)), 0);
  ASSERT_EQ(fixtures::run("tiffcp -c lzw " + fixtures::shellQuote(one) + " " + fixtures::shellQuote(lzw)), 0);

  for (const std::string& second : {other, lzw}) {
    SCOPED_TRACE(second);
    const auto aloneFirst = rowsAlone(strips), aloneSecond = rowsAlone(second);
    ASSERT_EQ(aloneFirst.size(), 9u);
    ASSERT_EQ(aloneSecond.size(), second == lzw ? 9u : 5u);
    ImagePass first, next;
    first.fileName = strips;
    next.fileName = second;
    ASSERT_EQ(openImageForAnalysis(first, {.strict = true}).result, imageReady);
    ASSERT_EQ(openImageForAnalysis(next, {.strict = true}).result, imageReady);
    EXPECT_EQ(first.image.stripTable.size(), 9u);
    requestImageDigest(first, true);
    requestImageDigest(next, true);
    ASSERT_TRUE(beginImagePass(first));
    ASSERT_TRUE(beginImagePass(next));
    std::vector<std::vector<uint16_t>> gotFirst, gotSecond;
    for (std::size_t r = 0; r < 9; ++r) {
      if (readImageLine(first, first.lineWindow[1]))
        gotFirst.emplace_back(first.lineWindow[1] + 1, first.lineWindow[1] + 1 + first.image.width);
      if (r < next.image.height && readImageLine(next, next.lineWindow[1]))
        gotSecond.emplace_back(next.lineWindow[1] + 1, next.lineWindow[1] + 1 + next.image.width);
    }
    EXPECT_EQ(gotFirst, aloneFirst);
    EXPECT_EQ(gotSecond, aloneSecond);
    std::string hexFirst, hexSecond;
    ASSERT_TRUE(finishImageDigest(first, &hexFirst));
    ASSERT_TRUE(finishImageDigest(next, &hexSecond));
    EXPECT_EQ(hexFirst, digestOfFile(strips));
    EXPECT_EQ(hexSecond, digestOfFile(second));
  }
}

}  // namespace

// One reader interface: the same pixels stored in each form come through
// the reader the header chose, as the same rows.
TEST(ImagePass, EveryStoredFormComesThroughItsReaderAsTheSameRows) {
  fixtures::TempDir dir;
  const std::string plain = dir.file("plain.tif");
  std::vector<std::vector<int>> rows;
  for (int y = 0; y < 7; ++y) {
    rows.push_back({});
    for (int x = 0; x < 67; ++x) rows.back().push_back((x * 13 + y * 57) % 256);
  }
  ASSERT_TRUE(fixtures::writeGreyTiff(plain, rows));
  struct Form {
    const char* name;
    std::string command;  // makes the file from plain.tif ('' for plain.tif itself)
    const char* reader;
  };
  const Form forms[] = {
      {"plain.tif", "", "own"},
      {"lzw.tif", "tiffcp -c lzw", "libtiff"},
      {"tiled.tif", "tiffcp -t -w 16 -l 16", "libtiff"},
      {"plain.png", "convert", "libpng/libjpeg"},
  };
  const auto expected = rowsAlone(plain);
  ASSERT_EQ(expected.size(), rows.size());
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    const std::string path = dir.file(f.name);
    if (!f.command.empty()) {
      ASSERT_EQ(fixtures::run(f.command + " " + fixtures::shellQuote(plain) + " " + fixtures::shellQuote(path)), 0);
    }
    ImagePass pass;
    pass.fileName = path;
    ASSERT_EQ(openImageForAnalysis(pass, {.strict = true}).result, imageReady);
    EXPECT_STREQ(rowReaderOf(pass.image.reader).name, f.reader);
    EXPECT_EQ(rowsAlone(path), expected);
  }
}
