// filum-batch --self-test: the scan of wires drawn in memory passes with the
// defaults at the resolutions of scans, and a setting wrong for thin roots
// fails it, naming the diameters out of tolerance.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/fixtures.h"

namespace {

const std::string batch = FILUM_BINARY_DIR "/bin/filum-batch";

struct Outcome {
  int status = 0;
  std::string out;
};

Outcome selfTest(const fixtures::TempDir& dir, const std::string& options) {
  const std::string out = dir.file("out.txt");
  Outcome o;
  o.status = fixtures::run(batch + " --settings /dev/null --self-test " + options + " > " + fixtures::shellQuote(out) +
                           " 2>/dev/null");
  o.out = fixtures::readFile(out);
  return o;
}

TEST(SelfTest, PassesWithTheDefaultsAtTheResolutionsOfScans) {
  fixtures::TempDir dir;
  for (const char* dpi : {"300", "600", "1200"}) {
    SCOPED_TRACE(dpi);
    const Outcome o = selfTest(dir, std::string("--dpi ") + dpi);
    EXPECT_EQ(o.status, 0) << o.out;
    // a row per class of the default edges, each diameter inside its class
    for (const char* row : {"0.177 mm  below_0.25mm", "0.354 mm  0.25mm_to_0.5mm", "0.707 mm  0.5mm_to_1mm",
                            "1.414 mm  1mm_to_2mm", "2.828 mm  from_2mm"})
      EXPECT_NE(o.out.find(row), std::string::npos) << row << "\n" << o.out;
    EXPECT_NE(o.out.find(std::string("at ") + dpi + " dpi"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("passed"), std::string::npos) << o.out;
  }
}

TEST(SelfTest, TheDefaultResolutionIs600Dpi) {
  fixtures::TempDir dir;
  const Outcome o = selfTest(dir, "");
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_NE(o.out.find("at 600 dpi"), std::string::npos) << o.out;
}

TEST(SelfTest, AnErosionFailsTheThinWiresByName) {
  fixtures::TempDir dir;
  const Outcome o = selfTest(dir, "--op erode --coef 1");
  EXPECT_EQ(o.status, 1) << o.out;
  EXPECT_NE(o.out.find("FAILED 0.177 mm: "), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("FAILED 0.354 mm: diameter"), std::string::npos) << o.out;
  // the thickest wires lose a pixel of a radius of 60: within tolerance
  EXPECT_EQ(o.out.find("FAILED 2.828 mm"), std::string::npos) << o.out;
}

TEST(SelfTest, FollowsTheClassEdgesAndThePruning) {
  fixtures::TempDir dir;
  // one edge: a diameter on each side of it, as far from it as the square root of 2
  Outcome o = selfTest(dir, "--diameter-classes 1mm --prune 60");
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_NE(o.out.find("0.707 mm  below_1mm"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("1.414 mm  from_1mm"), std::string::npos) << o.out;
  // pruned, a wire has its two tips and no branch point
  EXPECT_NE(o.out.find("12/12       0/0"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("16/12"), std::string::npos) << o.out;
  // a threshold that takes in the grey rims thickens the thinnest wires
  o = selfTest(dir, "--lower 0 --upper 200");
  EXPECT_EQ(o.status, 1) << o.out;
  EXPECT_NE(o.out.find("FAILED 0.177 mm: diameter +"), std::string::npos) << o.out;
}

TEST(SelfTest, AReportHoldsTheTable) {
  fixtures::TempDir dir;
  const Outcome o = selfTest(dir, "--report " + fixtures::shellQuote(dir.file("report")));
  EXPECT_EQ(o.status, 0) << o.out;
  const std::string page = fixtures::readFile(dir.file("report/index.html"));
  EXPECT_NE(page.find("<pre id=\"self-test\">" + o.out + "</pre>"), std::string::npos) << page;
  // a report records one run
  EXPECT_EQ(selfTest(dir, "--report " + fixtures::shellQuote(dir.file("report"))).status, 1);
}

TEST(SelfTest, TakesNoImages) {
  fixtures::TempDir dir;
  EXPECT_EQ(fixtures::run(batch + " --self-test scan.tif > /dev/null 2>&1"), 2);
}

}  // namespace
