// Scans as a lab makes them, drawn with known roots (tests/cli/draw_roots.py):
// the object's side chosen by the image's border, light roots on dark felt
// as dark ones on light glass, a region of interest that leaves out a ruler
// and a label, where each image's resolution comes from
// (the file, a camera's 72 dpi, a PNG without one, --dpi, --set-dpi), and
// the warnings of numbers that are likely wrong, on standard error, in the
// manifest and as flags in the per-image table.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/fixtures.h"

namespace {

using fixtures::shellQuote;

const std::string program = FILUM_BINARY_DIR "/bin/filum-batch";
const std::string drawRoots = "/usr/bin/python3 " FILUM_SOURCE_DIR "/tests/cli/draw_roots.py";

bool referencesMissing() { return fixtures::run("/usr/bin/python3 -c 'import numpy, PIL' 2>/dev/null") != 0; }

struct Measured {
  int status = 0;
  std::string out, err, imagesCsv;
  nlohmann::json image;  // the manifest's line of the (one) image
};

// filum-batch on one image with the defaults (no settings file), a manifest
// and a per-image table.
Measured measure(const fixtures::TempDir& dir, const std::string& options, const std::string& image) {
  const std::string manifest = dir.file("m.json"), table = dir.file("i.csv");
  std::remove(manifest.c_str());
  std::remove(table.c_str());
  Measured r;
  r.status = fixtures::run(program + " --quiet --jobs 1 --settings /dev/null --manifest " + shellQuote(manifest) +
                           " --images-csv " + shellQuote(table) + " " + options + " " + shellQuote(image) + " > " +
                           shellQuote(dir.file("out.txt")) + " 2> " + shellQuote(dir.file("err.txt")));
  r.out = fixtures::readFile(dir.file("out.txt"));
  r.err = fixtures::readFile(dir.file("err.txt"));
  r.imagesCsv = fixtures::readFile(table);
  const nlohmann::json m = nlohmann::json::parse(fixtures::readFile(manifest), nullptr, false);
  if (!m.is_discarded() && m.contains("images") && m["images"].size() == 1) r.image = m["images"][0];
  return r;
}

double totalLength(const Measured& r) {
  return r.image.contains("totals") ? r.image["totals"]["length"].get<double>() : NAN;
}

std::string member(const Measured& r, const char* key) {
  return r.image.contains(key) && r.image[key].is_string() ? r.image[key].get<std::string>() : "";
}

// The wires drawn once for every test: dark on light and light on dark.
class Scans : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (referencesMissing()) return;
    scans = std::make_unique<fixtures::TempDir>();
    fixtures::run(drawRoots + " wires " + shellQuote(scans->file("dark.tif")) + " > /dev/null");
    fixtures::run(drawRoots + " wires " + shellQuote(scans->file("light.tif")) + " --light > /dev/null");
    // the wires on the glass with a ruler and a label, their truth lines
    fixtures::run(drawRoots + " scan " + shellQuote(scans->file("scan.tif")) + " > " +
                  shellQuote(scans->file("truth.txt")));
    fixtures::run(drawRoots + " scan " + shellQuote(scans->file("felt.tif")) + " --light > /dev/null");
  }
  static void TearDownTestSuite() { scans.reset(); }
  void SetUp() override {
    if (scans == nullptr) GTEST_SKIP() << "python3-numpy or python3-pil is missing";
  }
  static std::string scan(const char* name) { return scans->file(name); }
  static std::unique_ptr<fixtures::TempDir> scans;
  fixtures::TempDir dir;
};

std::unique_ptr<fixtures::TempDir> Scans::scans;

}  // namespace

// With Otsu's thresholds and no polarity given, the object is the side the
// border is not: light roots on dark felt measure as dark ones on light
// glass, their traits' classes too; the side is printed, written to both
// CSV files and the manifest.
TEST_F(Scans, PolarityFollowsTheBorder) {
  const std::string traits = "--traits --diameter-classes 0.35mm,0.7mm,1.4mm --prune 40 --csv " + dir.file("o.csv");
  const Measured dark = measure(dir, traits, scan("dark.tif"));
  const std::string darkCsv = fixtures::readFile(dir.file("o.csv"));
  std::remove(dir.file("o.csv").c_str());
  const Measured light = measure(dir, traits, scan("light.tif"));
  const std::string lightCsv = fixtures::readFile(dir.file("o.csv"));
  ASSERT_EQ(dark.status, 0) << dark.err;
  ASSERT_EQ(light.status, 0) << light.err;
  EXPECT_EQ(dark.err.find("warning"), std::string::npos) << dark.err;
  EXPECT_EQ(light.err.find("warning"), std::string::npos) << light.err;
  EXPECT_NE(dark.out.find("  Objects = dark (the border is light)\n  Thresholds (Otsu) = 0 to "), std::string::npos)
      << dark.out;
  EXPECT_NE(light.out.find("  Objects = light (the border is dark)\n  Thresholds (Otsu) = "), std::string::npos)
      << light.out;
  EXPECT_EQ(member(dark, "polarity"), "dark");
  EXPECT_EQ(member(light, "polarity"), "light");
  EXPECT_EQ(member(light, "polarityFrom"), "border");
  EXPECT_NE(light.imagesCsv.find(",\"otsu, as none were given\",light,"), std::string::npos) << light.imagesCsv;
  EXPECT_EQ(fixtures::lines(darkCsv).size(), 9u);  // the header and the eight wires
  EXPECT_EQ(fixtures::lines(lightCsv).size(), 9u);
  EXPECT_NE(lightCsv.find(",light,"), std::string::npos);
  EXPECT_EQ(lightCsv.find(",dark,"), std::string::npos);
  EXPECT_NEAR(totalLength(light), totalLength(dark), 0.02 * totalLength(dark));
  ASSERT_TRUE(dark.image["traits"].is_object());
  ASSERT_TRUE(light.image["traits"].is_object());
  for (std::size_t k = 0; k < 4; ++k) {
    const double d = dark.image["traits"]["length"][k], l = light.image["traits"]["length"][k];
    EXPECT_NEAR(l, d, 0.03 * d) << "class " << k;
  }
}

// A polarity given against the border: light roots measured as dark ones
// select the felt. Told on standard error, in the manifest and as flags;
// the exit status stays 0. --invert with Otsu's thresholds is light objects.
TEST_F(Scans, APolarityAgainstTheBorderWarns) {
  const Measured forced = measure(dir, "--polarity dark", scan("light.tif"));
  EXPECT_EQ(forced.status, 0);
  EXPECT_NE(forced.err.find("light.tif: warning: the image's border is on the object's side (dark objects by "
                            "--polarity)"),
            std::string::npos)
      << forced.err;
  EXPECT_NE(forced.err.find("light.tif: warning: the object covers 9"), std::string::npos) << forced.err;
  ASSERT_TRUE(forced.image.contains("warnings"));
  EXPECT_EQ(forced.image["warnings"].size(), 2u);
  EXPECT_EQ(member(forced, "flags"), "border_is_object;object_over_half");
  EXPECT_NE(forced.imagesCsv.find(",border_is_object;object_over_half,"), std::string::npos) << forced.imagesCsv;
  EXPECT_EQ(member(forced, "polarityFrom"), "--polarity");

  const Measured inverted = measure(dir, "--invert", scan("light.tif"));
  EXPECT_EQ(inverted.err.find("warning"), std::string::npos) << inverted.err;
  EXPECT_EQ(member(inverted, "polarity"), "light");
  EXPECT_EQ(member(inverted, "polarityFrom"), "--invert");
  const Measured chosen = measure(dir, "--polarity light", scan("light.tif"));
  EXPECT_EQ(totalLength(chosen), totalLength(inverted));
  EXPECT_FALSE(chosen.image.contains("flags"));
}

// Where each image's resolution comes from: the file's own (which --dpi
// leaves), a camera's 72 dpi or 96 dpi as pixels per cm (warned, measured in
// pixels or at --dpi), a PNG without pHYs and a JFIF density without units
// (warned unless --dpi gives one), --set-dpi over everything.
TEST_F(Scans, EachResolutionSource) {
  const std::string tiff = scan("dark.tif");
  const auto make = [&](const std::string& name, const std::string& how) {
    const std::string path = dir.file(name);
    EXPECT_EQ(fixtures::run("convert " + shellQuote(tiff) + " " + how + " " + shellQuote(path)), 0) << how;
    return path;
  };
  const std::string camera = make("camera.jpg", "-units PixelsPerInch -density 72 -quality 92");
  const std::string screen = make("screen.tif", "-units PixelsPerCentimeter -density 37.8");
  const std::string bare = make("bare.png", "-strip");
  // a JFIF density without units: the units byte of the APP0 segment is 0
  std::string jfif = fixtures::readFile(camera);
  ASSERT_EQ(jfif.compare(6, 4, "JFIF"), 0);
  jfif[13] = 0;
  const std::string aspect = dir.file("aspect.jpg");
  fixtures::writeFile(aspect, jfif);

  const double reference = totalLength(measure(dir, "", tiff));
  ASSERT_GT(reference, 30);  // cm
  struct Case {
    std::string image, options;
    const char* from;
    const char* unit;
    const char* warning;  // '' none
    double lengthRatio;   // against the TIFF's, in cm; 0: in pixels
  };
  const Case cases[] = {
      {tiff, "", "file", "cm", "", 1},
      {tiff, "--dpi 300", "file", "cm", "", 1},
      {tiff, "--set-dpi 300", "--set-dpi", "cm", "", 2},
      {camera, "", "none", "pixel", "warning: 72 dpi, a camera's or a program's default, not a scanner's: measured in "
                                    "pixels (--dpi N gives the scan's resolution)", 0},
      {camera, "--dpi 600", "--dpi", "cm", "warning: 72 dpi, a camera's or a program's default, not a scanner's: "
                                           "measured at 600 dpi (--dpi)", 1},
      {screen, "", "none", "pixel", "warning: 96.01 dpi, a camera's", 0},
      {bare, "", "none", "pixel", "warning: a PNG without a resolution", 0},
      {bare, "--dpi 600", "--dpi", "cm", "", 1},
      {aspect, "", "none", "pixel", "warning: a JPEG without a density in dots per inch or cm", 0},
      {aspect, "--set-dpi 600", "--set-dpi", "cm", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image + " " + c.options);
    const Measured r = measure(dir, c.options, c.image);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(member(r, "resolutionFrom"), c.from);
    EXPECT_EQ(member(r, "unit"), c.unit);
    if (*c.warning == '\0') {
      EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
      EXPECT_FALSE(r.image.contains("flags"));
    } else {
      EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
      EXPECT_EQ(member(r, "flags"), "resolution");
    }
    if (c.lengthRatio > 0) EXPECT_NEAR(totalLength(r), c.lengthRatio * reference, 0.01 * c.lengthRatio * reference);
    else EXPECT_NEAR(totalLength(r), reference * 600 / 2.54, 0.01 * reference * 600 / 2.54);
    EXPECT_NE(r.imagesCsv.find(std::string(",") + c.from + ","), std::string::npos) << r.imagesCsv;
  }
}

// Thresholds that select nothing (given ones above every pixel, or an image
// of one grey level that Otsu's method cannot split) and a blank scan whose
// split cuts one bell of noise: each told with its flag, exit status 0.
TEST_F(Scans, WarningsOfAnEmptySelectionAndOfCloseClasses) {
  std::vector<std::vector<int>> flat(60, std::vector<int>(80, 200)), blank(200, std::vector<int>(300));
  uint32_t seed = 11;
  for (auto& row : blank)
    for (int& v : row) {
      int sum = 0;  // about normal: the sum of twelve uniform values
      for (int k = 0; k < 12; ++k) sum += int((seed = seed * 1103515245u + 12345u) >> 16) % 9;
      v = 180 + sum - 48;
    }
  ASSERT_TRUE(fixtures::writeGreyTiff(dir.file("flat.tif"), flat));
  ASSERT_TRUE(fixtures::writeGreyTiff(dir.file("blank.tif"), blank));
  struct Case {
    std::string image, options;
    const char* warning;
    const char* flags;
  };
  const Case cases[] = {
      {scan("dark.tif"), "--lower 250 --upper 255", "warning: the thresholds 250 to 255 select no pixel of this image",
       "nothing_selected"},
      {dir.file("flat.tif"), "", "warning: the image has one grey level: Otsu's method has nothing to split",
       "nothing_selected"},
      {dir.file("blank.tif"), "--set-dpi 600", "warning: Otsu's two classes are too close to tell apart: their means lie 2.",
       "classes_close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    const Measured r = measure(dir, c.options, c.image);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
    EXPECT_EQ(member(r, "flags"), c.flags);
    EXPECT_NE(r.imagesCsv.find(std::string(",") + c.flags + ","), std::string::npos) << r.imagesCsv;
  }
  // the scan of roots is no blank: its classes stand apart
  EXPECT_EQ(measure(dir, "", scan("dark.tif")).err.find("too close"), std::string::npos);
}

// The roots' rectangle of a scan with a ruler and a label: only its pixels
// count, on light glass and on dark felt alike (no polarity given); the
// total length within 2 % of the drawn one, each diameter class within 3 %;
// the ruler and the label made background by --exclude give the same
// objects; the region's name, its rectangle and the area percentage of its
// pixels are recorded.
TEST_F(Scans, ARegionOfInterestMeasuresTheRootsAlone) {
  const std::vector<std::string> truth = fixtures::words(fixtures::readFile(scan("truth.txt")));
  ASSERT_EQ(truth.size(), 24u + 5u);
  double drawn[4] = {0, 0, 0, 0}, total = 0;  // cm, by size
  const double sizes[] = {0.25, 0.5, 1.0, 2.0};
  for (std::size_t k = 0; k < 24; k += 3)
    for (int s = 0; s < 4; ++s)
      if (std::stod(truth[k + 1]) == sizes[s]) drawn[s] += std::stod(truth[k + 2]) / (600 / 2.54);
  for (double d : drawn) total += d;
  const std::string roi = "--roi " + truth[25] + "px," + truth[26] + "px," + truth[27] + "px," + truth[28] + "px,roots";
  const std::string traits = " --traits --diameter-classes 0.35mm,0.7mm,1.4mm --prune 40";
  for (const char* image : {"scan.tif", "felt.tif"}) {
    SCOPED_TRACE(image);
    const Measured r = measure(dir, roi + traits, scan(image));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find(std::string(image) + " [roots]:"), std::string::npos) << r.out;
    EXPECT_EQ(r.image["totals"]["objects"], 8);
    EXPECT_NEAR(totalLength(r), total, 0.02 * total);
    ASSERT_TRUE(r.image["traits"].is_object()) << r.image.dump();
    for (int s = 0; s < 4; ++s) EXPECT_NEAR(r.image["traits"]["length"][s].get<double>(), drawn[s], 0.03 * drawn[s]);
    EXPECT_EQ(r.image["roi"].dump(), "{\"height\":1500,\"left\":300,\"name\":\"roots\",\"top\":0,\"width\":2000}");
    const double percent = 100.0 * r.image["totals"]["objectPixelTotal"].get<double>() / (2000.0 * 1500.0);
    EXPECT_NEAR(r.image["totals"]["areaPercent"].get<double>(), percent, 1e-9);
  }
  // the picture draws the region's frame over the image, at its full size,
  // and keeps it beside the skeleton's marks, which show on accepted objects only
  const Measured pictured =
      measure(dir, roi + traits + " --overlay " + shellQuote(dir.file("pics")) + " --overlay-size 4096", scan("scan.tif"));
  ASSERT_EQ(pictured.status, 0) << pictured.err;
  const std::string pixels = dir.file("pixels.txt");
  ASSERT_EQ(fixtures::run("convert " + shellQuote(dir.file("pics/scan-overlay.png")) +
                          " -format '%[pixel:p{300,0}] %[pixel:p{2299,1499}] %[pixel:p{1300,0}] %[pixel:p{299,10}] "
                          "%[pixel:p{1000,750}]' info: > " + shellQuote(pixels)),
            0);
  const std::vector<std::string> colours = fixtures::words(fixtures::readFile(pixels));
  ASSERT_EQ(colours.size(), 5u);
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(colours[k], "srgb(213,94,0)") << k;
  EXPECT_NE(colours[3], "srgb(213,94,0)");  // outside the frame
  EXPECT_NE(colours[4], "srgb(213,94,0)");  // inside it
  const Measured excluded = measure(dir, "--exclude 30px,30px,220px,1790px --exclude 480px,1540px,1240px,280px", scan("scan.tif"));
  EXPECT_EQ(excluded.image["totals"]["objects"], 8);
  EXPECT_EQ(excluded.image["excluded"], 2);
  EXPECT_NEAR(totalLength(excluded), total, 0.02 * total);
  // the whole glass: the ruler and the label are measured too
  EXPECT_GT(totalLength(measure(dir, "", scan("scan.tif"))), 1.5 * total);
}

// A region's edge cuts the objects that cross it, each measured inside; a
// region in cm or mm is the same as in pixels; one outside the image, or in
// mm on an image without resolution, is that image's error.
TEST_F(Scans, RegionEdgesUnitsAndRefusals) {
  const Measured whole = measure(dir, "", scan("dark.tif"));
  // the bottom half: every straight wire and the lower arcs cut at row 750
  const Measured lower = measure(dir, "--roi 0,750px,2000px,750px", scan("dark.tif"));
  EXPECT_EQ(lower.status, 0) << lower.err;
  EXPECT_LT(totalLength(lower), 0.8 * totalLength(whole));
  EXPECT_GT(totalLength(lower), 0.3 * totalLength(whole));
  EXPECT_NE(lower.out.find("dark.tif [roi1]:"), std::string::npos);
  // 750 pixels at 600 dpi are 3.175 cm or 31.75 mm
  EXPECT_EQ(totalLength(measure(dir, "--roi 0,3.175,8.46667,3.175", scan("dark.tif"))), totalLength(lower));
  EXPECT_EQ(totalLength(measure(dir, "--roi 0mm,31.75mm,2000px,31.75mm", scan("dark.tif"))), totalLength(lower));

  const Measured outside = measure(dir, "--roi 0,0,2001px,10px", scan("dark.tif"));
  EXPECT_EQ(outside.status, 1);
  EXPECT_NE(outside.err.find("dark.tif: not analysed: the rectangle '0,0,2001px,10px' reaches past the image, 2000 by "
                             "1500 pixels, to column 2001 and row 10"),
            std::string::npos)
      << outside.err;
  EXPECT_EQ(member(outside, "outcome"), "refused");
  ASSERT_EQ(fixtures::run("convert " + shellQuote(scan("dark.tif")) + " -strip " + shellQuote(dir.file("bare.png"))), 0);
  const Measured millimetres = measure(dir, "--exclude 1mm,1mm,2mm,2mm", dir.file("bare.png"));
  EXPECT_EQ(millimetres.status, 1);
  EXPECT_NE(millimetres.err.find("the rectangle '1mm,1mm,2mm,2mm' in mm needs a resolution"), std::string::npos)
      << millimetres.err;
}

// Each scan its region from a --roi-file: rows by name and by pattern, in
// the image's unit or by a unit column; an image no row names is measured
// whole with a warning, one that two rows name is refused; a malformed file
// is a usage error that names the line and the value.
TEST(RegionFile, EachImageItsRow) {
  fixtures::TempDir dir;
  const std::string samples = FILUM_SOURCE_DIR "/samples/";
  fixtures::writeFile(dir.file("regions.csv"), "image,name,left,top,width,height,unit\r\n"
                                               "roots-grey*.tif,left half,0,0,200,300,px\r\n"
                                               "*/roots-mm.tif,middle,5,5,20,15,mm\r\n");
  const std::string images = shellQuote(samples + "roots-grey8.tif") + " " + shellQuote(samples + "roots-mm.tif") +
                             " " + shellQuote(samples + "roots-bilevel.tif");
  const std::string run = program + " --quiet --jobs 1 --settings /dev/null --roi-file " +
                          shellQuote(dir.file("regions.csv")) + " --manifest " + shellQuote(dir.file("m.json")) + " ";
  EXPECT_EQ(fixtures::run(run + images + " > " + shellQuote(dir.file("out.txt")) + " 2> " + shellQuote(dir.file("err.txt"))),
            0);
  const std::string out = fixtures::readFile(dir.file("out.txt")), err = fixtures::readFile(dir.file("err.txt"));
  EXPECT_NE(out.find("roots-grey8.tif [left half]:"), std::string::npos) << out;
  EXPECT_NE(out.find("roots-mm.tif [middle]:"), std::string::npos) << out;
  EXPECT_NE(out.find("roots-bilevel.tif:"), std::string::npos) << out;
  EXPECT_NE(err.find("roots-bilevel.tif: warning: no row of the --roi-file names this image: measured whole"),
            std::string::npos)
      << err;
  const nlohmann::json m = nlohmann::json::parse(fixtures::readFile(dir.file("m.json")), nullptr, false);
  ASSERT_FALSE(m.is_discarded());
  EXPECT_EQ(m["images"][0]["roi"]["width"], 200);
  EXPECT_EQ(m["settings"]["roiFile"], dir.file("regions.csv"));
  EXPECT_EQ(m["settings"]["roiFileDigest"].get<std::string>().size(), 64u);
  EXPECT_EQ(m["images"][2]["flags"], "no_region");
  EXPECT_FALSE(m["images"][2].contains("roi"));

  fixtures::writeFile(dir.file("twice.csv"), "image,name,left,top,width,height\n"
                                             "roots-grey8.tif,a,0,0,1,1\nroots-*,b,0,0,1,1\n");
  EXPECT_EQ(fixtures::run(program + " --quiet --settings /dev/null --roi-file " + shellQuote(dir.file("twice.csv")) +
                          " " + shellQuote(samples + "roots-grey8.tif") + " > /dev/null 2> " +
                          shellQuote(dir.file("err.txt"))),
            1);
  EXPECT_NE(fixtures::readFile(dir.file("err.txt")).find("not analysed: 2 rows of the --roi-file name this image"),
            std::string::npos);

  struct Bad {
    const char* contents;
    const char* says;
  };
  const Bad bad[] = {
      {"", "is empty: it needs the header"},
      {"image,left,top\n", "line 1 is not the header image,name,left,top,width,height[,unit]"},
      {"image,name,left,top,width,height\na.tif,x,1,2,3\n", "line 2, 'a.tif,x,1,2,3', is not IMAGE,NAME,LEFT,TOP"},
      {"image,name,left,top,width,height\na.tif,x,1,2,3,4\nb.tif,y,1,2,0,4\n",
       "line 3, 'b.tif,y,1,2,0,4', is not LEFT,TOP,WIDTH,HEIGHT[,NAME] with a width and a height above 0"},
      {"image,name,left,top,width,height,unit\na.tif,x,1,2,3,4,in\n", "has the unit 'in', not mm, px or none"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.contents);
    fixtures::writeFile(dir.file("bad.csv"), b.contents);
    EXPECT_EQ(fixtures::run(program + " --quiet --settings /dev/null --roi-file " + shellQuote(dir.file("bad.csv")) +
                            " a.tif 2> " + shellQuote(dir.file("err.txt"))),
              2);
    EXPECT_NE(fixtures::readFile(dir.file("err.txt")).find(b.says), std::string::npos)
        << fixtures::readFile(dir.file("err.txt"));
  }
}

// The polarity and resolution options' refusals, before any image is read.
TEST(ScanOptions, Refusals) {
  struct Case {
    const char* options;
    const char* says;
  };
  const Case cases[] = {
      {"--polarity grey", "option --polarity: 'grey' is not auto, dark or light"},
      {"--polarity dark --invert", "--invert with --polarity"},
      {"--dpi 600 --set-dpi 300", "--dpi with --set-dpi"},
      {"--set-dpi 0", "option --set-dpi: '0' is not a resolution from 1 to 1000000 dpi"},
      {"--polarity light --lower 0 --upper 100", "--polarity chooses the object's side of Otsu's thresholds"},
      {"--roi 1,2,3", "option --roi: '1,2,3' is not LEFT,TOP,WIDTH,HEIGHT[,NAME]"},
      {"--roi 1,2,0,4", "is not LEFT,TOP,WIDTH,HEIGHT[,NAME] with a width and a height above 0"},
      {"--roi 1,x,3,4", "(its top 'x' is no length of 0 or more: a number, or one with mm or px)"},
      {"--roi 1,2,3,4,a[1]", "with a NAME that is not empty and holds no brackets or line ends"},
      {"--exclude 1,2,3,4,label", "option --exclude: '1,2,3,4,label' is not LEFT,TOP,WIDTH,HEIGHT"},
      {"--roi 1,2,3,4 --roi 5,6,7,8", "--roi is given once a run"},
      {"--roi 1,2,3,4 --roi-file r.csv", "--roi with --roi-file"},
  };
  fixtures::TempDir dir;
  fixtures::writeFile(dir.file("r.csv"), "image,name,left,top,width,height\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const int status = fixtures::run("cd " + shellQuote(dir.path.string()) + " && " + program +
                                     " --quiet --settings /dev/null " + c.options + " nothing.tif 2> err.txt");
    EXPECT_EQ(status, 2);
    EXPECT_NE(fixtures::readFile(dir.file("err.txt")).find(c.says), std::string::npos)
        << fixtures::readFile(dir.file("err.txt"));
  }
}
