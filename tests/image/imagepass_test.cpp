// Opening an image for an analysis: the batch tool's strict rules against
// the menu loop's lenient ones, and closing, which leaves nothing open.
#include <gtest/gtest.h>

#include "image/imagepass.h"
#include "core/state.h"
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

}  // namespace
