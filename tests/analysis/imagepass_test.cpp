// Opening an image for an analysis: the batch tool's strict rules against
// the menu loop's lenient ones, and closing, which leaves nothing open.
#include <gtest/gtest.h>

#include "analysis/imagepass.h"
#include "core/state.h"
#include "tests/support/fixtures.h"

namespace {

TEST(ImagePass, StrictRefusesWhatOnlyAUserCouldConfirm) {
  fixtures::TempDir dir;
  std::string plain = dir.file("plain.tif"), lzw = dir.file("lzw.tif");
  ASSERT_TRUE(fixtures::writeGreyTiff(plain, {{0, 90, 200, 255}, {10, 20, 30, 40}}));
  ASSERT_EQ(fixtures::run("tiffcp -c lzw " + fixtures::shellQuote(plain) + " " + fixtures::shellQuote(lzw)), 0);
  struct Case {
    std::string path;
    bool strict;
    ImageOpenResult result;
    const char* undecodable;
  };
  const Case cases[] = {
      {.path = plain, .strict = true, .result = imageReady, .undecodable = ""},
      {.path = lzw, .strict = true, .result = imageUndecodable, .undecodable = "compressed"},
      // the menu loop leaves a questionable header to the image information dialog
      {.path = lzw, .strict = false, .result = imageReady, .undecodable = ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + (c.strict ? " strict" : " lenient"));
    initState();
    app.imageFileName = c.path;
    ImageOpening opening = openImageForAnalysis({.strict = c.strict});
    EXPECT_EQ(opening.result, c.result);
    EXPECT_EQ(opening.undecodable, c.undecodable);
    // buffers only for an image that opened
    EXPECT_EQ(app.lineWindow[1] != nullptr, c.result == imageReady);
    closeImageForAnalysis();
    EXPECT_EQ(app.lineWindow[1], nullptr);
    EXPECT_EQ(app.rowBytes, nullptr);
    EXPECT_EQ(app.imageFile, nullptr);
    EXPECT_TRUE(app.image.stripTable.empty());
  }
}

}  // namespace
