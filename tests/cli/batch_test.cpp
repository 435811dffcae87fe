// filum-batch run as a program: options and usage errors, the settings in
// force, output files created with a header and appended to without one,
// the shared form, --tiff's rules, --csv's quoting, --jobs giving the bytes
// of --jobs 1, bad images among good ones and the exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"

using fixtures::readFile;
using fixtures::shellQuote;

namespace {

const std::string program = FILUM_BINARY_DIR "/bin/filum-batch";

struct Ran {
  int status = -1;
  std::string out, err;
};

class Batch : public ::testing::Test {
 protected:
  fixtures::TempDir dir;
  std::string settings;  // a settings file: no filters, thresholds 300 (beyond an 8-bit scale)

  void SetUp() override {
    settings = dir.file("test.vok");
    // line 1: the eight raw bytes (no graphics, position and slope columns, no
    // operation, coefficient 3); no filters; thresholds 300 and 300
    fixtures::writeFile(settings, std::string("\x00\x00\x00\x01\x01\x01\x03\x00", 8) +
                                      "\r\n   0.00000\r\n   0.00000\r\n300\r\n300\r\n");
  }
  // the object stack's limit, lowered by some tests, is the program's own again
  void TearDown() override { unsetenv("FILUM_OBJECT_STACK"); }

  // Runs filum-batch in the test's directory, with no per-user settings;
  // streams: where standard output and standard error go.
  Ran batch(const std::string& args, const std::string& streams = "> out.txt 2> err.txt") {
    Ran r;
    std::string d = dir.path.string();
    r.status = fixtures::run("cd " + shellQuote(d) + " && XDG_CONFIG_HOME=" + shellQuote(d + "/xdg") + " " +
                             shellQuote(program) + " " + args + " " + streams);
    r.out = readFile(dir.file("out.txt"));
    r.err = readFile(dir.file("err.txt"));
    return r;
  }

  std::string withSettings(const std::string& args) { return "--settings " + shellQuote(settings) + " " + args; }

  void bitmap(const std::string& name, const std::vector<std::string>& rows) {
    ASSERT_TRUE(fixtures::writeBitmapTiff(dir.file(name), rows));
  }
};

TEST_F(Batch, UsageErrors) {
  bitmap("a.tif", {"#"});
  struct Case {
    const char* args;
    const char* says;
  };
  const std::vector<Case> cases = {
      {.args = "", .says = "no image given"},
      {.args = "--frobnicate a.tif", .says = "unknown option --frobnicate"},
      {.args = "--lower abc a.tif", .says = "--lower: 'abc'"},
      {.args = "--upper 70000 a.tif", .says = "--upper: '70000'"},
      {.args = "--lower 65536 a.tif", .says = "--lower: '65536'"},  // beyond every scale the analysis reads
      {.args = "--threshold mean a.tif", .says = "--threshold: 'mean' is not otsu"},
      {.args = "--channel alpha a.tif", .says = "--channel: 'alpha' is not luma, red, green or blue"},
      {.args = "--threshold otsu --upper 90 a.tif", .says = "it takes no --lower or --upper"},
      {.args = "--coef 9 a.tif", .says = "--coef: '9'"},
      {.args = "--coef 0 a.tif", .says = "--coef: '0'"},
      {.args = "--op smooth a.tif", .says = "--op: 'smooth'"},
      {.args = "--min-area -1 a.tif", .says = "--min-area: '-1'"},
      {.args = "--min-ratio nan a.tif", .says = "--min-ratio: 'nan'"},
      {.args = "--min-area 0x10 a.tif", .says = "--min-area: '0x10'"},  // the dialogs' numbers only
      {.args = "--jobs 0 a.tif", .says = "--jobs: '0'"},
      {.args = "--jobs 99999 a.tif", .says = "--jobs: '99999'"},
      {.args = "a.tif --summary", .says = "--summary needs a value"},
      {.args = "--quiet=1 a.tif", .says = "--quiet takes no value"},
      {.args = "--show-settings a.tif", .says = "--show-settings takes no images"},
      {.args = "--quiet --info a.tif", .says = "--info stands first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Ran r = batch(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // the reason, and where the options are told: not the whole help
    EXPECT_NE(r.err.find("\nTry 'filum-batch --help'.\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("usage: filum-batch"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    EXPECT_EQ(r.out, "");
  }
  Ran missing = batch("--settings no-such.vok a.tif");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("cannot read settings file no-such.vok"), std::string::npos) << missing.err;
  Ran folder = batch("--settings . a.tif");  // a directory opens for reading, but holds no settings
  EXPECT_EQ(folder.status, 2);
  EXPECT_NE(folder.err.find("cannot read settings file ."), std::string::npos) << folder.err;

  // the usage text lists every option
  Ran help = batch("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--settings", "--lower", "--upper", "--op", "--coef", "--min-area", "--min-ratio",
                             "--no-position", "--no-slope", "--invert", "--summary", "--objects", "--tiff",
                             "--csv", "--jobs", "--quiet", "--show-settings", "--info", "--threshold", "--channel",
                             "--part", "--version"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  Ran version = batch("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("filum-batch ", 0), 0u) << version.out;
  EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1) << version.out;
}

TEST_F(Batch, ShowSettingsReadsTheFileAndTheOptions) {
  Ran r = batch(withSettings("--show-settings --op close --coef 5 --min-ratio 2.5 --no-slope"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "forceInspection=0\ninvertImage=0\ngraphicsDuringAnalysis=0\npositionColumns=1\nslopeColumns=0\n"
            "binaryOperation=5\ntestCoefficient=5\npauseBetweenImages=0\nminObjectArea=0.000000\n"
            "minLengthWidthRatio=2.500000\nupperThreshold=300\nlowerThreshold=300\nsettingsFile=" +
                settings + "\n");
}

TEST_F(Batch, OutputFilesGetOneHeaderAndAreAppendedTo) {
  bitmap("a.tif", {".....", "..#..", "....."});
  bitmap("b.tif", std::vector<std::string>(20, "..#.."));
  Ran first = batch(withSettings("--quiet --summary sum.txt --objects obj.txt a.tif"));
  EXPECT_EQ(first.status, 0) << first.err;
  Ran second = batch(withSettings("--summary sum.txt --objects obj.txt --no-slope b.tif"));
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(readFile(dir.file("sum.txt")),
            "FileName,  # Objects, Perimeter,      Area,    Length,     Width\r\n"
            "a.tif:             1     3.2361     1.0000     1.0301     0.9708\r\n"
            "b.tif:             1    40.0000    20.0000    18.9443     1.0557\r\n");
  // the header keeps the columns of the run that created the file
  EXPECT_EQ(readFile(dir.file("obj.txt")),
            "Object #, Perimeter,  Area,     Length,   Width,   Top,   End,   Left,  Rt,     Slope    Intercept "
            "r\u00b2:\r\n"
            "a.tif:\r\n"
            "       1    3.2361    1.0000    1.0301    1.0301    2.0    3.0    3.0    3.0   ------    ------    -----\r\n"
            "\r\n"
            "b.tif:\r\n"
            "       1   40.0000   20.0000   18.9443    1.0557    1.0   21.0    3.0    3.0\r\n"
            "\r\n");
  // the screen summary on standard output, with the superscript two in UTF-8
  EXPECT_EQ(second.out.substr(0, 8), "b.tif:\n\n");
  EXPECT_NE(second.out.find("=   20.000 pixel\u00b2    ( 20.000% of image)\n"), std::string::npos) << second.out;
  EXPECT_NE(second.out.find("  Number of objects =    1\n"), std::string::npos);

  // the same name for both: one shared file, with only the per-object header
  Ran shared = batch(withSettings("--summary both.txt --objects ./both.txt --no-position --no-slope a.tif"));
  EXPECT_EQ(shared.status, 0) << shared.err;
  EXPECT_EQ(readFile(dir.file("both.txt")),
            "Object #, Perimeter,  Area,     Length,   Width:\r\n"
            "a.tif:\r\n"
            "       1    3.2361    1.0000    1.0301    1.0301\r\n"
            "Summary of a.tif:\r\n"
            "    1     3.2361     1.0000     1.0301     0.9708\r\n"
            "\r\n");
}

// Runs that append to one new file at once write one header line between
// them, decided under a lock on the file, and every run's rows.
TEST_F(Batch, RunsAppendingAtOnceWriteOneHeader) {
  bitmap("a.tif", {"#....", "..#..", "....#"});
  const std::string d = dir.path.string();
  constexpr int runs = 8;
  const std::string outputs = "--quiet --summary s.txt --csv r.csv --images-csv i.csv a.tif";
  ASSERT_EQ(batch(withSettings(outputs)).status, 0);
  std::map<std::string, std::vector<std::string>> one;  // each file of one run: its header and rows
  for (const char* name : {"s.txt", "r.csv", "i.csv"}) one[name] = fixtures::lines(readFile(dir.file(name)));
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    fixtures::run("cd " + shellQuote(d) + " && rm -f s.txt r.csv i.csv");
    std::string command = "cd " + shellQuote(d) + " && for k in $(seq " + std::to_string(runs) + "); do " +
                          shellQuote(program) + " " +
                          withSettings(outputs) +
                          " > /dev/null 2>&1 & done; wait";
    ASSERT_EQ(fixtures::run(command), 0);
    for (const char* name : {"s.txt", "r.csv", "i.csv"}) {
      SCOPED_TRACE(name);
      const std::vector<std::string> lines = fixtures::lines(readFile(dir.file(name)));
      const std::vector<std::string>& single = one[name];
      ASSERT_EQ(lines.size(), 1 + runs * (single.size() - 1));
      EXPECT_EQ(lines[0], single[0]);
      EXPECT_EQ(std::count(lines.begin(), lines.end(), single[0]), 1);
    }
  }
}

// Outputs that would overwrite or corrupt a file are refused before any file
// is made: `--summary *.tif` (the shell gives the option the first scan), an
// output that is one of the images, two outputs naming one file however it
// is spelt, and an existing file that begins with another header line.
TEST_F(Batch, OutputsThatWouldSpoilAFileAreRefusedFirst) {
  bitmap("a.tif", {"#"});
  bitmap("b.tif", {"#"});
  fixtures::writeFile(dir.file("notes.txt"), "my notes\n");
  const std::string scan = readFile(dir.file("a.tif"));
  struct Case {
    const char* args;
    const char* says;
  };
  const Case cases[] = {
      {"--summary a.tif b.tif", "--summary a.tif exists and does not begin with the header line"},
      {"--objects notes.txt b.tif", "--objects notes.txt exists and does not begin with the header line"},
      {"--csv a.tif a.tif", "--csv a.tif is one of the images"},
      {"--summary new.txt --csv ./new.txt b.tif", "--csv ./new.txt names the file of --summary"},
      {"--profile new.txt --tiff new.txt b.tif", "--tiff new.txt names the file of --profile"},
      {"--manifest new.txt --objects new.txt b.tif", "--manifest new.txt names the file of --objects"},
      {"--csv new.txt --profile sub/../new.txt b.tif", "names the file of --csv"},
      {"--part 1/2 --csv - b.tif", "--csv -: the outputs of a part (--part) are files"},
      // the files made for each image, too: named directly, in a directory,
      // through a link to a file not made yet
      {"--tiff new.txt --skeleton new.txt b.tif", "--skeleton new.txt names the file of --tiff"},
      {"--tiff new.txt --skeleton ./new.txt b.tif", "--skeleton ./new.txt names the file of --tiff"},
      {"--tiff new.txt --skeleton link.txt b.tif", "--skeleton link.txt names the file of --tiff"},
      {"--skeleton new.txt --manifest new.txt b.tif", "--skeleton new.txt names the file of --manifest"},
      {"--skeleton new.txt --images-csv new.txt b.tif", "--skeleton new.txt names the file of --images-csv"},
      {"--skeleton new.txt --profile link.txt b.tif", "--skeleton new.txt names the file of --profile"},
      {"--csv new.txt --skeleton new.txt b.tif", "--skeleton new.txt names the file of --csv"},
      {"--csv new.txt --skeleton sub/../new.txt b.tif", "--skeleton sub/../new.txt names the file of --csv"},
      {"--csv new.txt/a-binary.tif --tiff new.txt a.tif b.tif",
       "--tiff new.txt: new.txt/a-binary.tif names the file of --csv"},
      {"--csv new.txt --overlay ./new.txt b.tif", "--overlay ./new.txt names the file of --csv"},
      {"--summary new.txt --tiff link.txt a.tif b.tif", "--tiff link.txt names the file of --summary"},
  };
  std::filesystem::create_directory(dir.file("sub"));
  std::filesystem::create_symlink("new.txt", dir.file("link.txt"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const bool skeleton = std::strstr(c.args, "--skeleton") != nullptr;
    const std::string traits = skeleton ? "--traits --diameter-classes 2 --max-diameter 10 " : "";
    Ran r = batch(withSettings("--quiet " + traits + c.args));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.txt")));
    EXPECT_EQ(readFile(dir.file("a.tif")), scan);
    EXPECT_EQ(readFile(dir.file("notes.txt")), "my notes\n");
  }
  // the null device takes any number of outputs
  Ran thrownAway = batch(withSettings("--quiet --summary /dev/null --csv /dev/null b.tif"));
  EXPECT_EQ(thrownAway.status, 0) << thrownAway.err;
}

// A file name with a line end in it stays on one line of every text
// output, escaped; the CSV quotes it as CSV does.
TEST_F(Batch, ANameWithALineEndStaysOneLine) {
  bitmap("two\nlines.tif", {".....", "..#..", "....."});
  Ran r = batch(withSettings("--quiet --summary s.txt --objects o.txt --csv o.csv 'two\nlines.tif'"));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string summary = readFile(dir.file("s.txt"));
  EXPECT_NE(summary.find("\r\ntwo\\nlines.tif:     1"), std::string::npos) << summary;
  EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 2);
  const std::string objects = readFile(dir.file("o.txt"));
  EXPECT_NE(objects.find("\r\ntwo\\nlines.tif:\r\n"), std::string::npos) << objects;
  EXPECT_EQ(r.out.rfind("two\\nlines.tif:\n", 0), 0u) << r.out;
  EXPECT_NE(readFile(dir.file("o.csv")).find("\r\n\"two\nlines.tif\",\"two\nlines.tif\",,1,"), std::string::npos);
}

// "-" names standard output for the CSV outputs, which then carries that
// output alone, with one job as with several; no file named "-" is made.
TEST_F(Batch, ADashIsStandardOutput) {
  bitmap("a.tif", {".....", "..#..", "....."});
  bitmap("b.tif", std::vector<std::string>(20, "..#.."));
  Ran toFile = batch(withSettings("--quiet --csv file.csv a.tif b.tif"));
  ASSERT_EQ(toFile.status, 0) << toFile.err;
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(jobs);
    Ran r = batch(withSettings(std::string("--quiet --jobs ") + jobs + " --csv - a.tif b.tif"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, readFile(dir.file("file.csv")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("-")));
  }
  Ran profile = batch(withSettings("--quiet --profile - a.tif"));
  EXPECT_EQ(profile.status, 0) << profile.err;
  EXPECT_EQ(profile.out.rfind("image,path,roi,band,top,bottom,unit,objects,area,length", 0), 0u) << profile.out;
  Ran both = batch(withSettings("--quiet --csv - --profile - a.tif"));
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("both name standard output"), std::string::npos) << both.err;
}

// --dpi gives a resolution to an image whose file has none; a file's own
// resolution stays.
TEST_F(Batch, DpiForImagesWithoutResolution) {
  bitmap("plain.tif", std::vector<std::string>(20, "..#.."));
  const std::string withOwn = shellQuote(FILUM_SOURCE_DIR "/tests/fixtures/tiff/res-cm.tif");
  Ran pixels = batch(withSettings("--quiet --summary px.txt plain.tif " + withOwn));
  Ran dpi = batch(withSettings("--quiet --dpi 254 --summary cm.txt plain.tif " + withOwn));
  ASSERT_EQ(pixels.status, 0) << pixels.err;
  ASSERT_EQ(dpi.status, 0) << dpi.err;
  const std::vector<std::string> px = fixtures::lines(readFile(dir.file("px.txt")));
  const std::vector<std::string> cm = fixtures::lines(readFile(dir.file("cm.txt")));
  ASSERT_EQ(px.size(), 3u);
  ASSERT_EQ(cm.size(), 3u);
  // 254 dpi is 100 pixels a centimetre: a hundredth of the lengths, a ten-thousandth of the area
  EXPECT_EQ(px[1], "plain.tif:         1    40.0000    20.0000    18.9443     1.0557");
  EXPECT_EQ(cm[1], "plain.tif:         1     0.4000     0.0020     0.1894     0.0106");
  EXPECT_EQ(cm[2], px[2]);
  EXPECT_NE(dpi.out.find("X-resolution =  100.00 pixels per cm"), std::string::npos) << dpi.out;
  Ran bad = batch(withSettings("--dpi 0 plain.tif"));
  EXPECT_EQ(bad.status, 2);
}

TEST_F(Batch, ThresholdsBeyondTheScaleFollowTheImageDepth) {
  // thresholds of the settings file beyond an image's scale are replaced as
  // the threshold dialog replaces them
  // 8 bits: 300 and 300 become 200 and 55, so 55 to 200 are objects
  std::vector<std::vector<int>> grey(5, std::vector<int>{255, 54, 255, 55, 255, 200, 255, 201, 255});
  ASSERT_TRUE(fixtures::writeGreyTiff(dir.file("grey.tif"), grey));
  // 4 bits (ImageMagick): 300 and 300 become 10 and 8; darkness is 15 minus the stored value
  fixtures::writeFile(dir.file("g4.pgm"), "P2\n9 5\n15\n"
                                              "15 8 15 7 15 5 15 4 15\n15 8 15 7 15 5 15 4 15\n"
                                              "15 8 15 7 15 5 15 4 15\n15 8 15 7 15 5 15 4 15\n"
                                              "15 8 15 7 15 5 15 4 15\n");
  ASSERT_EQ(fixtures::run("cd " + shellQuote(dir.path.string()) + " && convert g4.pgm -depth 4 g4.tif"), 0);
  Ran r = batch(withSettings("--summary sum.txt grey.tif g4.tif"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(dir.file("sum.txt")),
            "FileName,  # Objects, Perimeter,      Area,    Length,     Width\r\n"
            "grey.tif:          2    20.0000    10.0000     7.2361     1.3820\r\n"
            "g4.tif:            2    20.0000    10.0000     7.2361     1.3820\r\n");
}

// With no thresholds anywhere (no settings file, or one that holds none,
// and no --lower or --upper), each image's are chosen by Otsu's method, and
// the run says so once. The interactive program's first-use values 55 to
// 200 would select only the blurred rims of dark roots (grey 40 on 225) and
// read each root as a hollow outline, twice its length. Thresholds given
// anywhere keep their meaning.
TEST_F(Batch, NoThresholdsAnywhereMeansEachImagesOwn) {
  // three roots 8 pixels wide, 600, 600.3 and 600.1 pixels long, drawn by ImageMagick
  const std::string drawn = "1800.4";
  ASSERT_EQ(fixtures::run("cd " + shellQuote(dir.path.string()) +
                          " && convert -size 800x300 xc:'gray(225)' -stroke 'gray(40)' -strokewidth 8 "
                          "-draw 'line 100,50 700,50' -draw 'line 100,150 700,170' -draw 'line 100,250 700,240' "
                          "-blur 0x1.5 -depth 8 -type Grayscale -compress none roots.tif && cp roots.tif again.tif"),
            0);
  const auto totalLength = [](const std::string& out) {
    const std::size_t at = out.find("Total Length      =");
    return at == std::string::npos ? -1.0 : std::atof(out.c_str() + at + 19);
  };
  for (const char* settings : {"--settings /dev/null", ""}) {
    SCOPED_TRACE(settings);
    Ran r = batch(std::string(settings) + " --quiet --manifest m" + std::to_string(std::strlen(settings)) +
                  ".json roots.tif again.tif");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string note = "no thresholds given (neither the settings file nor --lower and --upper): each "
                             "image's are chosen by Otsu's method";
    EXPECT_NE(r.err.find(note), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(note), r.err.rfind(note)) << "said more than once: " << r.err;
    EXPECT_NEAR(totalLength(r.out), std::atof(drawn.c_str()), 0.01 * std::atof(drawn.c_str())) << r.out;
    EXPECT_NE(r.out.find("Thresholds (Otsu) = "), std::string::npos);
    EXPECT_NE(readFile(dir.file("m" + std::to_string(std::strlen(settings)) + ".json"))
                  .find("\"thresholds\":\"otsu, as none were given\""),
              std::string::npos);
  }
  // thresholds given keep their meaning: the rims alone, about twice the length
  Ran given = batch("--settings /dev/null --quiet --lower 55 --upper 200 roots.tif");
  EXPECT_EQ(given.err, "");
  EXPECT_GT(totalLength(given.out), 1.9 * std::atof(drawn.c_str())) << given.out;
  Ran fromFile = batch(withSettings("--quiet roots.tif"));
  EXPECT_EQ(fromFile.err, "");
}

// A threshold on the command line beyond an image's scale is a usage
// error found before anything is written (it would silently become the
// depth's default); a settings file's follow each depth as before.
TEST_F(Batch, GivenThresholdsMustFitEveryImage) {
  std::vector<std::vector<int>> grey(5, std::vector<int>{255, 54, 255, 55, 255, 200, 255, 201, 255});
  ASSERT_TRUE(fixtures::writeGreyTiff(dir.file("grey.tif"), grey));
  const std::string sixteen = shellQuote(FILUM_SOURCE_DIR "/tests/fixtures/tiff/grey16.tif");
  const std::string four = shellQuote(FILUM_SOURCE_DIR "/samples/roots-grey4.tif");
  struct Case {
    std::string args;
    const char* says;
  };
  const Case cases[] = {
      {"--lower 300 grey.tif", "--lower 300 is beyond the grey values of grey.tif (its 8-bit scale is 0 to 255)"},
      {"--lower 0 --upper 300 " + sixteen + " grey.tif", "--upper 300 is beyond the grey values of grey.tif"},
      {"--lower 0 --upper 140 " + four, "(its 4-bit scale is 0 to 15)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Ran r = batch("--settings /dev/null --quiet --summary s.txt " + c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir.file("s.txt")));
  }
  Ran fits = batch("--settings /dev/null --quiet --lower 0 --upper 300 " + sixteen);
  EXPECT_EQ(fits.status, 0) << fits.err;
  Ran small = batch("--settings /dev/null --quiet --lower 0 --upper 12 " + four + " grey.tif");
  EXPECT_EQ(small.status, 0) << small.err;
}

// What the size filters dropped is reported (the manifest's totals), and
// thresholds that select nothing are warned of, on standard error and in the
// manifest: lower above upper, or 8-bit thresholds on a 16-bit scan.
TEST_F(Batch, WhatTheFiltersDroppedAndEmptySelections) {
  // a root 150 pixels long and 3 wide, and 40 specks of 2 x 2 pixels
  std::vector<std::vector<int>> rows(60, std::vector<int>(200, 255));
  for (int y = 10; y < 13; ++y)
    for (int x = 20; x < 170; ++x) rows[y][x] = 0;
  for (int k = 0; k < 40; ++k)
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx) rows[20 + (k / 20) * 20 + dy][5 + (k % 20) * 9 + dx] = 0;
  ASSERT_TRUE(fixtures::writeGreyTiff(dir.file("specks.tif"), rows));
  Ran r = batch("--settings /dev/null --quiet --lower 0 --upper 100 --min-area 10 --min-ratio 3 --manifest m.json "
                "specks.tif");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const nlohmann::json m = nlohmann::json::parse(readFile(dir.file("m.json")));
  const nlohmann::json& totals = m["images"][0]["totals"];
  EXPECT_EQ(totals["objects"], 1);
  EXPECT_EQ(totals["ignoredObjects"], 40);
  EXPECT_EQ(totals["ignoredArea"], 160.0);
  EXPECT_GT(totals["ignoredLength"].get<double>(), 40 * 1.5);
  EXPECT_FALSE(m["images"][0].contains("warnings"));

  const std::string sixteen = shellQuote(FILUM_SOURCE_DIR "/tests/fixtures/tiff/grey16.tif");
  struct Case {
    std::string args;
    const char* says;
  };
  const Case cases[] = {
      // the fixture's values are 257 v: none lies in 1 to 200
      {"--lower 1 --upper 200 " + sixteen, "the thresholds 1 to 200 select no pixel of this image (its 16-bit scale is 0 to 65535)"},
      {"--lower 150 --upper 100 specks.tif", "the lower threshold 150 is above the upper 100: no pixel can be selected"},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string manifest = "w" + std::to_string(k++) + ".json";
    Ran w = batch("--settings /dev/null --quiet --manifest " + manifest + " " + c.args);
    EXPECT_EQ(w.status, 0) << w.err;
    EXPECT_NE(w.err.find(std::string(": warning: ") + c.says), std::string::npos) << w.err;
    const nlohmann::json wm = nlohmann::json::parse(readFile(dir.file(manifest)));
    EXPECT_EQ(wm["images"][0]["warnings"], nlohmann::json({c.says}));
  }
}

// Images of one name in different folders: every one is analysed, their
// pictures and binary TIFFs get distinct names, and the tables carry each
// path beside the name.
TEST_F(Batch, ImagesOfOneNameInDifferentFolders) {
  std::filesystem::create_directories(dir.file("plots/A"));
  std::filesystem::create_directories(dir.file("plots/B"));
  bitmap("plots/A/scan1.tif", {".....", "..#..", "....."});
  bitmap("plots/B/scan1.tif", std::vector<std::string>(20, "..#.."));
  bitmap("other.tif", {"#"});
  Ran r = batch(withSettings("--quiet --tiff bin --overlay pics --csv c.csv --profile p.csv plots/A/scan1.tif "
                             "plots/B/scan1.tif other.tif"));
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* made : {"bin/plots_A_scan1-binary.tif", "bin/plots_B_scan1-binary.tif", "bin/other-binary.tif",
                           "pics/plots_A_scan1-overlay.png", "pics/plots_B_scan1-overlay.png", "pics/other-overlay.png"})
    EXPECT_TRUE(std::filesystem::exists(dir.file(made))) << made;
  const std::string csv = readFile(dir.file("c.csv")), profile = readFile(dir.file("p.csv"));
  for (const char* row : {"\r\nscan1.tif,plots/A/scan1.tif,1,", "\r\nscan1.tif,plots/B/scan1.tif,1,"}) {
    // the rows have the region's cell (empty) after the path
    std::string withRegion = row;
    withRegion.insert(withRegion.size() - 2, ",");
    EXPECT_NE(csv.find(withRegion), std::string::npos) << withRegion;
    EXPECT_NE(profile.find(withRegion), std::string::npos) << withRegion;
  }
}

TEST_F(Batch, BinaryTiffIsNeverOverwritten) {
  bitmap("a.tif", {"#..", "#..", "#.."});
  bitmap("b.tif", {".#.", ".#.", ".#."});
  Ran one = batch(withSettings("--tiff out.tif a.tif"));
  EXPECT_EQ(one.status, 0) << one.err;
  std::string written = readFile(dir.file("out.tif"));
  EXPECT_EQ(written.size(), 186u + 3u);  // the header and one byte per row
  Ran again = batch(withSettings("--tiff out.tif b.tif"));
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("b.tif: binary TIFF out.tif exists already"), std::string::npos) << again.err;
  EXPECT_EQ(readFile(dir.file("out.tif")), written);
  EXPECT_EQ(again.out, "");  // the image was not analysed

  // several images: a directory (created) of NAME-binary.tif
  Ran several = batch(withSettings("--tiff bin a.tif b.tif"));
  EXPECT_EQ(several.status, 0) << several.err;
  EXPECT_EQ(readFile(dir.file("bin/a-binary.tif")), written);
  EXPECT_EQ(readFile(dir.file("bin/b-binary.tif")).size(), 189u);
  Ran notDirectory = batch(withSettings("--tiff out.tif a.tif b.tif"));
  EXPECT_EQ(notDirectory.status, 2);
  EXPECT_NE(notDirectory.err.find("several images need a directory"), std::string::npos) << notDirectory.err;

  // a link as the name, even one to nowhere, is never followed: no file
  // appears where it points
  std::filesystem::create_symlink("elsewhere.tif", dir.file("link.tif"));
  std::filesystem::create_symlink("elsewhere-skeleton.tif", dir.file("bin/b-skeleton.tif"));
  for (const char* args : {"--tiff link.tif b.tif", "--traits --diameter-classes 2 --max-diameter 10 --skeleton bin a.tif b.tif"}) {
    SCOPED_TRACE(args);
    Ran linked = batch(withSettings(std::string("--quiet ") + args));
    EXPECT_EQ(linked.status, 1);
    EXPECT_NE(linked.err.find("b.tif: "), std::string::npos) << linked.err;
    EXPECT_NE(linked.err.find(" exists already and is never overwritten; not analysed"), std::string::npos)
        << linked.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("elsewhere.tif")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("bin/elsewhere-skeleton.tif")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("bin/a-skeleton.tif")));
}

TEST_F(Batch, CsvRowsAreQuotedAndAtFullPrecision) {
  bitmap("a,\"b\".tif", {".....", "..#..", "....."});
  bitmap("c.tif", {"#....", ".#...", "..##."});
  Ran r = batch(withSettings("--csv rows.csv 'a,\"b\".tif' c.tif"));
  EXPECT_EQ(r.status, 0) << r.err;
  batch(withSettings("--csv rows.csv --no-position c.tif"));  // appended, no second header
  EXPECT_EQ(readFile(dir.file("rows.csv")),
            "image,path,roi,object,perimeter,area,length,width,top,end,left,right,slope,intercept,r2,pixels,unit\r\n"
            "\"a,\"\"b\"\".tif\",\"a,\"\"b\"\".tif\",,1,3.2360679774997898,1,1.0300724296304093,1.0300724296304093,2,3,3,3,,,,1,"
            "pixel\r\n"
            // the fit's numbers are 32-bit floats: 0.7 is written as the float holds it;
            // the perimeter is the exact sum of its seven segments, rounded once
            "c.tif,c.tif,,1,10.1663966732527,4,4.1099506379685655,0.9732476986577846,1,4,1,4,0.699999988,0.5,0.890909076,4,"
            "pixel\r\n"
            "c.tif,c.tif,,1,10.1663966732527,4,4.1099506379685655,0.9732476986577846,,,,,0.699999988,0.5,0.890909076,4,"
            "pixel\r\n");
}

TEST_F(Batch, BadImagesAmongGoodOnesAndJobsGiveTheSameBytes) {
  bitmap("good1.tif", {".....", "..#..", "....."});
  bitmap("good2.tif", std::vector<std::string>(20, "..#.."));
  bitmap("good3.tif", {"##...", "#.#..", "..#.#", "...##"});
  fixtures::writeFile(dir.file("text.tif"), "this is not an image\n");
  fixtures::run("mkdir " + shellQuote(dir.file("folder.tif")));
  std::string cut = readFile(dir.file("good2.tif"));
  fixtures::writeFile(dir.file("cut.tif"), cut.substr(0, 16));  // the rows promised by a header that is gone
  const std::string images = "good1.tif text.tif good2.tif missing.tif folder.tif cut.tif good3.tif";
  std::string outputs[2][5];
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    std::string prefix = k == 0 ? "one-" : "four-";
    Ran r = batch(withSettings(std::string("--jobs ") + (k == 0 ? "1" : "4") + " --summary " + prefix +
                               "sum.txt --objects " + prefix + "obj.txt --csv " + prefix + "rows.csv " + images));
    EXPECT_EQ(r.status, 1);
    outputs[k][0] = r.out;
    outputs[k][1] = r.err;
    outputs[k][2] = readFile(dir.file(prefix + "sum.txt"));
    outputs[k][3] = readFile(dir.file(prefix + "obj.txt"));
    outputs[k][4] = readFile(dir.file(prefix + "rows.csv"));
  }
  for (int c = 0; c < 5; ++c) EXPECT_EQ(outputs[0][c], outputs[1][c]) << "channel " << c;
  const std::string& err = outputs[0][1];
  for (const char* says : {"text.tif: not a TIFF file", "missing.tif: no such file",
                           "folder.tif: is a directory", "cut.tif: "})
    EXPECT_NE(err.find(std::string("filum-batch: ") + says), std::string::npos) << says << "\n" << err;
  EXPECT_EQ(err.find("good"), std::string::npos) << err;
  // every good image is reported, in the order given
  std::vector<std::string> summary = fixtures::lines(outputs[0][2]);
  ASSERT_EQ(summary.size(), 4u) << outputs[0][2];
  EXPECT_EQ(summary[1].substr(0, 10), "good1.tif:");
  EXPECT_EQ(summary[2].substr(0, 10), "good2.tif:");
  EXPECT_EQ(summary[3].substr(0, 10), "good3.tif:");
}

// Standard output and standard error into one stream: an image's notice
// comes before its summary with one job and with several alike, and an
// image dropped from the output files keeps its messages.
TEST_F(Batch, JobsKeepTheOrderOfOutputAndMessagesInOneStream) {
  const std::string fixtures = FILUM_SOURCE_DIR "/tests/fixtures/tiff/";
  // the second image has no PhotometricInterpretation: a notice, then it is analysed
  // and the last one overflows the object stack: its messages stay, though
  // nothing else of it does
  // 4096 branches open at once: one too many for a stack of 4097 records
  setenv("FILUM_OBJECT_STACK", "4097", 1);
  std::string bar(8193, '#'), teeth(8193, '.');
  for (int t = 0; t < 4096; ++t) teeth[std::size_t(2 * t + 1)] = '#';
  bitmap("comb.tif", {bar, teeth, teeth});
  const std::string images = shellQuote(fixtures + "grey8.tif") + " " + shellQuote(fixtures + "grey8-nophoto.tif") +
                             " " + shellQuote(fixtures + "grey8.tif") + " comb.tif";
  std::string both[2];
  for (int k = 0; k < 2; ++k) {
    Ran r = batch(withSettings(std::string("--quiet --objects o.txt --jobs ") + (k == 0 ? "1 " : "3 ") + images),
                  "> out.txt 2>&1");
    EXPECT_EQ(r.status, 1) << r.out;
    both[k] = r.out;
  }
  EXPECT_EQ(both[0], both[1]);
  EXPECT_NE(both[0].find("comb.tif: too many objects side by side"), std::string::npos) << both[0];
  std::size_t notice = both[0].find("grey8-nophoto.tif: Tiff Error");
  ASSERT_NE(notice, std::string::npos) << both[0];
  EXPECT_LT(notice, both[0].find("grey8-nophoto.tif:\n"));
}

// A full disk on any output is an error with the output and the reason
// named and status 3, with one job and with several; nothing is lost
// silently.
TEST_F(Batch, FullOutputsStopWithAnError) {
  bitmap("a.tif", {".....", "..#..", "....."});
  bitmap("b.tif", {"#....", ".#...", "..##."});
  struct Case {
    const char* args;
    const char* streams;
    const char* says;
  };
  const Case cases[] = {
      {.args = "--summary /dev/full a.tif b.tif", .streams = "> out.txt 2> err.txt", .says = "summary file"},
      {.args = "--objects /dev/full a.tif b.tif", .streams = "> out.txt 2> err.txt", .says = "per-object file"},
      {.args = "--csv /dev/full a.tif b.tif", .streams = "> out.txt 2> err.txt", .says = "CSV file"},
      {.args = "a.tif b.tif", .streams = "> /dev/full 2> err.txt", .says = "standard output"},
      {.args = "--show-settings", .streams = "> /dev/full 2> err.txt", .says = "standard output"},
      {.args = "--help", .streams = "> /dev/full 2> err.txt", .says = "standard output"},
  };
  for (const Case& c : cases) {
    for (const char* jobs : {"1", "2"}) {
      std::string command = std::string("--quiet --jobs ") + jobs + " " + c.args;
      SCOPED_TRACE(command);
      Ran r = batch(withSettings(command), c.streams);
      EXPECT_EQ(r.status, 3);  // the documented status, never the errno (28)
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(": No space left on device\n"), std::string::npos) << r.err;
    }
  }
  // so many blocks that the buffer is written before the last flush: the
  // reason is still the disk's
  std::string many;
  for (int k = 0; k < 60; ++k) many += " a.tif";
  Ran info = batch("--info" + many, "> /dev/full 2> err.txt");
  EXPECT_EQ(info.status, 3);
  EXPECT_EQ(info.err, "filum-batch: standard output: No space left on device\n");
}

// A failure of one image's own output (its binary TIFF) fails that image and
// the batch goes on, with nothing of the image in the output files (as when
// its objects overflow the stack); a failure of a shared output stops the
// run with status 3, every output cut back to its last whole image. Files over 64 KiB fail
// (prlimit: File too large, as on a full disk, with SIGXFSZ ignored), so the
// failures come in the middle of an image. One job and two give the same
// files.
TEST_F(Batch, OneImagesOutputFailsItASharedOneStopsTheRun) {
  const std::string longStem(245, 'n');  // its TIFF's name is longer than NAME_MAX
  bitmap("a.tif", {"#....", "..#..", "....#"});
  bitmap(longStem + ".tif", {"#....", "#....", "#...."});
  bitmap("tall.tif", std::vector<std::string>(2048, std::string(512, '.') + "#"));  // a 132 KB TIFF
  std::string dotted;
  for (int x = 0; x < 100; ++x) dotted += x % 2 ? '.' : '#';
  std::vector<std::string> dots;  // 800 objects: 80 KB of per-object lines, 120 KB of CSV rows
  for (int k = 0; k < 16; ++k) dots.insert(dots.end(), {dotted, std::string(100, '.')});
  bitmap("dots.tif", dots);
  bitmap("c.tif", {".#...", ".#...", ".###."});
  bitmap("e.tif", {"....#", "...#.", "..#.."});
  // 4096 branches open at once: one too many for a stack of 4097 records
  setenv("FILUM_OBJECT_STACK", "4097", 1);
  std::string bar(8193, '#'), teeth(8193, '.');
  for (int t = 0; t < 4096; ++t) teeth[std::size_t(2 * t + 1)] = '#';
  bitmap("comb.tif", {bar, teeth, teeth});
  struct Case {
    const char* id;
    std::string images;
    int status;
    std::string says;                 // in standard error
    std::vector<std::string> tiffs;   // the binary TIFFs left, in bin/
    std::string reference;            // the images whose outputs the files hold
  };
  const Case cases[] = {
      {"TIFF name too long", "a.tif " + longStem + ".tif c.tif", 1,
       longStem + ".tif: cannot write the binary TIFF bin/" + longStem + "-binary.tif: File name too long; not analysed",
       {"a-binary.tif", "c-binary.tif"}, "a.tif c.tif"},
      {"TIFF too large in the middle of the image", "a.tif tall.tif c.tif", 1,
       "tall.tif: cannot write the binary TIFF bin/tall-binary.tif: File too large; not analysed",
       {"a-binary.tif", "c-binary.tif"}, "a.tif c.tif"},
      {"object stack full", "a.tif comb.tif c.tif", 1, "comb.tif: too many objects side by side; not analysed",
       {"a-binary.tif", "c-binary.tif"}, "a.tif c.tif"},
      // the CSV file or the per-object file, whichever fills first
      {"a shared output too large", "a.tif c.tif dots.tif e.tif", 3, ": File too large\n",
       {"a-binary.tif", "c-binary.tif"}, "a.tif c.tif"},
  };
  const std::string d = dir.path.string();
  const std::string options = "--quiet --settings /dev/null --min-area 0 --min-ratio 0 --summary s.txt --objects o.txt --csv r.csv ";
  for (const Case& c : cases) {
    for (const char* jobs : {"1", "2"}) {
      SCOPED_TRACE(std::string(c.id) + ", --jobs " + jobs);
      fixtures::run("cd " + shellQuote(d) + " && rm -rf bin ref s.txt o.txt r.csv && mkdir bin ref");
      int status = fixtures::run("cd " + shellQuote(d) + " && trap '' XFSZ; prlimit --fsize=65536 " + shellQuote(program) +
                                 " " + options + "--tiff bin --jobs " + jobs + " " + c.images + " > out.txt 2> err.txt");
      EXPECT_EQ(status, c.status);
      std::string err = readFile(dir.file("err.txt"));
      EXPECT_NE(err.find(c.says), std::string::npos) << err;
      std::vector<std::string> left;
      for (const auto& entry : std::filesystem::directory_iterator(dir.file("bin")))
        left.push_back(entry.path().filename().string());
      std::sort(left.begin(), left.end());
      EXPECT_EQ(left, c.tiffs);
      // the files hold exactly what a run over the images finished writes
      // (the images linked into ref/, so that their paths read the same)
      for (const std::string& name : fixtures::words(c.reference))
        fixtures::run("cd " + shellQuote(d + "/ref") + " && ln -s ../" + name + " " + name);
      fixtures::run("cd " + shellQuote(d + "/ref") + " && " + shellQuote(program) + " " + options + c.reference +
                    " > out.txt 2>/dev/null");
      for (const char* name : {"s.txt", "o.txt", "r.csv", "out.txt"})
        EXPECT_EQ(readFile(dir.file(name)), readFile(dir.file(std::string("ref/") + name))) << name;
    }
  }
}

// A file-size limit (ulimit -f) is a full disk: no signal ends the run in
// the middle of a row (the limit's SIGXFSZ is not trapped here), the image
// whose skeleton TIFF outgrows it fails and leaves no half TIFF nor rows,
// and the CSV that outgrows it stops the run with status 3, cut after its
// last whole image. One job and four leave the same files.
TEST_F(Batch, AFileSizeLimitIsAFullDisk) {
  bitmap("a.tif", {"#....", "..#..", "....#"});
  bitmap("tall.tif", std::vector<std::string>(2048, std::string(512, '.') + "#"));  // a 132 KB skeleton
  std::string dotted;
  for (int x = 0; x < 100; ++x) dotted += x % 2 ? '.' : '#';
  std::vector<std::string> dots;  // 800 objects, more than 64 KiB of CSV rows
  for (int k = 0; k < 16; ++k) dots.insert(dots.end(), {dotted, std::string(100, '.')});
  bitmap("dots.tif", dots);
  const std::string d = dir.path.string();
  const std::string options = "--quiet --settings /dev/null --min-area 0 --min-ratio 0 --traits "
                              "--diameter-classes 2 --max-diameter 10 --csv r.csv --skeleton sk a.tif tall.tif dots.tif";
  ASSERT_EQ(fixtures::run("cd " + shellQuote(d) + " && mkdir ref && cd ref && ln -s ../a.tif ../tall.tif ../dots.tif . && " +
                          shellQuote(program) + " " + options + " > /dev/null 2>&1"),
            0);
  const std::string whole = readFile(dir.file("ref/r.csv"));
  const std::string beforeDots = whole.substr(0, whole.find("\ntall.tif,") + 1);  // the rows of a.tif
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    fixtures::run("cd " + shellQuote(d) + " && rm -rf sk r.csv");
    const int status = fixtures::run("cd " + shellQuote(d) + " && bash -c " +
                                     shellQuote("ulimit -f 64; exec " + shellQuote(program) + " --jobs " + jobs + " " +
                                                options + " > out.txt 2> err.txt"));
    const std::string err = readFile(dir.file("err.txt"));
    EXPECT_EQ(status, 3) << err;
    EXPECT_NE(err.find("tall.tif: cannot write the skeleton TIFF sk/tall-skeleton.tif: File too large"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("CSV file r.csv: File too large\n"), std::string::npos) << err;
    const std::string csv = readFile(dir.file("r.csv"));
    EXPECT_TRUE(csv == beforeDots) << csv.size() << " bytes, not the " << beforeDots.size() << " of a.tif";
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("sk")))
      left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"a-skeleton.tif"});
  }
}

// A file of one image that cannot be written, whatever file it is, fails
// that image alone: standard error and its manifest record say which file
// and why, its lines are left out of the other outputs and its other files
// are removed, so that a run over the failed images completes the outputs.
// Files over 64 KiB fail (prlimit: File too large).
TEST_F(Batch, AnImagesFileThatCannotBeWrittenFailsThatImage) {
  bitmap("a.tif", {"#....", "..#..", "....#"});
  bitmap("c.tif", {".#...", ".#...", ".###."});
  bitmap("tall.tif", std::vector<std::string>(2048, std::string(512, '.') + "#"));  // 132 KB TIFFs
  std::vector<std::string> noise(600, std::string(600, '.'));  // a picture of 90 KB
  uint32_t seed = 1;
  for (std::string& row : noise)
    for (char& c : row) c = (seed = seed * 1103515245u + 12345u) >> 16 & 3 ? '.' : '#';
  bitmap("noise.tif", noise);
  struct Case {
    const char* options;
    const char* image;
    const char* says;
  };
  const char* traits = "--traits --diameter-classes 2 --max-diameter 10 ";
  const Case cases[] = {
      {"--tiff bin --overlay bin", "tall", "cannot write the binary TIFF bin/tall-binary.tif: File too large"},
      {"--skeleton bin --overlay bin", "tall", "cannot write the skeleton TIFF bin/tall-skeleton.tif: File too large"},
      {"--overlay bin --tiff bin", "noise", "cannot write overlay bin/noise-overlay.png: File too large"},
  };
  const std::string d = dir.path.string();
  for (const Case& c : cases) {
    for (const char* jobs : {"1", "3"}) {
      SCOPED_TRACE(std::string(c.options) + ", --jobs " + jobs);
      const std::string options = std::string("--quiet --settings /dev/null --lower 0 --upper 0 ") + traits +
                                  c.options + " --summary s.txt --manifest m.json a.tif " + c.image + ".tif c.tif";
      fixtures::run("cd " + shellQuote(d) + " && rm -rf bin s.txt m.json");
      const int status = fixtures::run("cd " + shellQuote(d) + " && prlimit --fsize=65536 " + shellQuote(program) +
                                       " --jobs " + jobs + " " + options + " > out.txt 2> err.txt");
      EXPECT_EQ(status, 1);
      const std::string err = readFile(dir.file("err.txt"));
      const std::string reason = std::string(c.says) + "; not analysed";
      EXPECT_NE(err.find(std::string(c.image) + ".tif: " + reason + "\n"), std::string::npos) << err;
      nlohmann::json m = nlohmann::json::parse(readFile(dir.file("m.json")), nullptr, false);
      ASSERT_FALSE(m.is_discarded());
      ASSERT_EQ(m["images"].size(), 3u);
      EXPECT_EQ(m["images"][1]["outcome"], "failed");
      EXPECT_EQ(m["images"][1]["reason"], reason);
      EXPECT_FALSE(m["images"][1].contains("totals"));
      EXPECT_EQ(m["images"][2]["outcome"], "analysed");
      const std::string summary = readFile(dir.file("s.txt"));
      EXPECT_EQ(summary.find(c.image), std::string::npos) << summary;
      EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 3) << summary;
      for (const auto& entry : std::filesystem::directory_iterator(dir.file("bin")))
        EXPECT_EQ(entry.path().filename().string().rfind(c.image, 0), std::string::npos) << entry.path();
    }
  }
}

// The workers' output waits in nameless files in $TMPDIR, which leave
// nothing behind; a directory that cannot take them is an output failure.
TEST_F(Batch, WorkersOutputWaitsInTheTemporaryDirectory) {
  bitmap("a.tif", {"#....", "..#..", "....#"});
  bitmap("b.tif", {"##...", "....#", "....#"});
  const std::string d = dir.path.string();
  fixtures::run("mkdir " + shellQuote(d + "/tmp"));
  for (const char* tmp : {"tmp", "missing"}) {
    SCOPED_TRACE(tmp);
    int status = fixtures::run("cd " + shellQuote(d) + " && TMPDIR=" + shellQuote(d + "/" + tmp) + " " +
                               shellQuote(program) + " " + withSettings("--quiet --jobs 2 --objects o.txt a.tif b.tif") +
                               " > out.txt 2> err.txt");
    std::string err = readFile(dir.file("err.txt"));
    if (std::string(tmp) == "tmp") {
      EXPECT_EQ(status, 0) << err;
      EXPECT_TRUE(std::filesystem::is_empty(dir.file("tmp")));
    } else {
      EXPECT_EQ(status, 3);
      EXPECT_EQ(err, "filum-batch: a temporary file for a worker's output in " + d +
                         "/missing: No such file or directory\n");
    }
  }
}

TEST_F(Batch, InvertFlipsThePolarity) {
  bitmap("dots.tif", {"#...", "....", "...."});
  Ran r = batch(withSettings("--invert --summary sum.txt dots.tif"));
  EXPECT_EQ(r.status, 0) << r.err;
  // the background, 11 pixels, is now the one object
  EXPECT_NE(r.out.find("  Area        =       11 pixels"), std::string::npos) << r.out;
}

}  // namespace

// Nobody confirms a questionable header in a batch: images whose rows
// cannot be read as they stand, by the header reader or by libtiff, are
// refused, each with its reason, and the good image beside them is still
// analysed.
TEST_F(Batch, UndecodableImagesAreRefusedNotMeasured) {
  const std::string fixtures = FILUM_SOURCE_DIR "/tests/fixtures/tiff/";
  const std::string grey8 = shellQuote(fixtures + "grey8.tif");
  ASSERT_EQ(fixtures::run("convert " + grey8 + " -define quantum:format=floating-point -depth 32 -compress lzw " +
                shellQuote(dir.file("float.tif"))), 0);
  ASSERT_EQ(fixtures::run("convert " + grey8 + " -fill red -draw 'point 1,1' -type Palette " + shellQuote(dir.file("colours.tif"))), 0);
  // grey + alpha and signed samples, each stored plainly (the header
  // reader's path) and compressed (libtiff's): one answer on both paths
  for (const char* compression : {"none", "lzw"}) {
    const std::string c = compression;
    ASSERT_EQ(fixtures::run("convert " + grey8 + " -alpha on -compress " + c + " " +
                            shellQuote(dir.file("alpha-" + c + ".tif"))), 0);
    ASSERT_EQ(fixtures::run("convert " + grey8 + " -define quantum:format=signed -compress " + c + " " +
                            shellQuote(dir.file("signed-" + c + ".tif"))), 0);
  }
  struct Case {
    std::string file;
    const char* reason;
  };
  const Case cases[] = {
      {.file = fixtures + "grey8-nooffsets.tif", .reason = "its rows cannot be read (no strips)"},
      {.file = dir.file("float.tif"), .reason = "its rows cannot be read (float samples)"},
      {.file = dir.file("colours.tif"), .reason = "its rows cannot be read (palette colour)"},
      {.file = dir.file("alpha-none.tif"), .reason = "its rows cannot be read (2 samples per grey pixel)"},
      {.file = dir.file("alpha-lzw.tif"), .reason = "its rows cannot be read (2 samples per grey pixel)"},
      {.file = dir.file("signed-none.tif"), .reason = "its rows cannot be read (signed samples)"},
      {.file = dir.file("signed-lzw.tif"), .reason = "its rows cannot be read (signed samples)"},
      {.file = fixtures + "rgb.tif", .reason = "a colour image (--channel luma, red, green or blue reads it as grey)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Ran r = batch(withSettings("--jobs 1 --quiet " + shellQuote(c.file) + " " + grey8));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.file + ": not analysed: " + c.reason), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find(std::string(c.file) + ":"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("grey8.tif:"), std::string::npos) << r.out;
  }
}
