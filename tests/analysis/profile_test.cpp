// The depth profile as a writer of the report sink, fed by a real
// analysis of a small bitmap: band areas and lengths that add up to the
// image's totals.
#include <gtest/gtest.h>

#include <numeric>

#include "tests/analysis/pass_outputs.h"

namespace {

class Profile : public PassOutputsTest {};

}  // namespace

// Bands of 10 rows: a line of 25 rows shares its length 10 : 10 : 5, a
// fork that joins again (one object over two bands) counts once per band,
// and an ignored square adds nothing.
TEST_F(Profile, SharesEachObjectByItsPixelsPerBand) {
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
