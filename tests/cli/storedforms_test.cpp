// filum-batch on the sample scans as other tools store them: compressed,
// tiled, BigTIFF and 16-bit copies give the bytes of the uncompressed scan;
// colour read by channel; Otsu's thresholds against known answers and
// against scikit-image; damaged files end with libtiff's reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"

using fixtures::readFile;
using fixtures::run;
using fixtures::shellQuote;

namespace {

const std::string program = FILUM_BINARY_DIR "/bin/filum-batch";
std::string sample(const std::string& name) { return std::string(FILUM_SOURCE_DIR "/samples/") + name; }

struct Outputs {
  int status = -1;
  std::string out, err, summary, objects, csv, tiff;
};

// Runs filum-batch on one image with the options, every output into dir
// (made fresh unless told). It runs in the image's directory and names the
// image by its file name, so that copies elsewhere write the same paths.
Outputs analyse(const std::string& dir, const std::string& image, const std::string& options, bool fresh = true) {
  if (fresh) std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  Outputs o;
  const std::filesystem::path path(image);
  std::string outputs = options;
  const std::size_t tiff = outputs.find("--tiff ");
  if (tiff != std::string::npos) outputs.insert(tiff + 7, dir + "/");
  o.status = run("cd " + shellQuote(path.parent_path().string()) + " && " + shellQuote(program) +
                 " --quiet --jobs 1 --settings /dev/null --summary " + shellQuote(dir + "/s.txt") + " --objects " +
                 shellQuote(dir + "/o.txt") + " --csv " + shellQuote(dir + "/o.csv") + " " + outputs + " " +
                 shellQuote(path.filename().string()) + " > " + shellQuote(dir + "/out.txt") + " 2> " +
                 shellQuote(dir + "/err.txt"));
  o.out = readFile(dir + "/out.txt");
  o.err = readFile(dir + "/err.txt");
  o.summary = readFile(dir + "/s.txt");
  o.objects = readFile(dir + "/o.txt");
  o.csv = readFile(dir + "/o.csv");
  o.tiff = readFile(dir + "/binary.tif");
  return o;
}

void expectSame(const Outputs& got, const Outputs& expected) {
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.out, expected.out);
  EXPECT_EQ(got.summary, expected.summary);
  EXPECT_EQ(got.objects, expected.objects);
  EXPECT_EQ(got.csv, expected.csv);
  EXPECT_TRUE(got.tiff == expected.tiff) << "binary TIFFs differ";
}

}  // namespace

// Every sample scan converted by tiffcp (LZW, Deflate, PackBits, Group 4
// for the bilevel scan, tiles of 256 x 256, BigTIFF) and by ImageMagick to
// 16 bits gives the objects and numbers of the uncompressed file, byte for
// byte: the copy has the same file name in a directory of its own. 16-bit
// copies are analysed with the thresholds scaled by 257.
TEST(StoredForms, CopiesGiveTheBytesOfTheUncompressedScan) {
  fixtures::TempDir dir;
  struct Form {
    const char* id;
    const char* command;  // SCAN and COPY are replaced by the paths
    bool sixteen = false;
  };
  const Form forms[] = {
      {"lzw", "tiffcp -c lzw SCAN COPY"},
      {"deflate", "tiffcp -c zip SCAN COPY"},
      {"packbits", "tiffcp -c packbits SCAN COPY"},
      {"tiled", "tiffcp -t -w 256 -l 256 SCAN COPY"},
      {"bigtiff", "tiffcp -8 SCAN COPY"},
      {"group4", "tiffcp -c g4 SCAN COPY"},
      {"16-bit", "convert SCAN -depth 16 COPY", true},
  };
  const char* const scans[] = {"roots-grey8.tif", "roots-grey4.tif", "roots-bilevel.tif", "roots-strips.tif",
                               "roots-mm.tif"};
  const char* const settings[] = {"--lower 0 --upper 140", "--lower 0 --upper 140 --op close --coef 3 --tiff binary.tif"};
  for (const char* scan : scans) {
    const std::string name = scan;
    const bool bilevel = name == "roots-bilevel.tif", fourBits = name == "roots-grey4.tif";
    for (const Form& f : forms) {
      const std::string id = f.id;
      if (id == "group4" && !bilevel) continue;  // Group 4 codes bilevel images only
      if (f.sixteen && (bilevel || fourBits)) continue;  // 257 v is the 16-bit form of 8-bit scales only
      SCOPED_TRACE(name + " " + id);
      std::string copyDir = dir.file(id + "-" + name), copy = copyDir + "/" + name;
      std::filesystem::create_directories(copyDir);
      std::string command = f.command;
      command.replace(command.find("SCAN"), 4, shellQuote(sample(name)));
      command.replace(command.find("COPY"), 4, shellQuote(copy));
      ASSERT_EQ(run(command + " 2>/dev/null"), 0) << command;
      for (std::string options : settings) {
        SCOPED_TRACE(options);
        // a 4-bit scale is darkness, 0 to 15: its objects are 6 dark and more
        if (fourBits) options.replace(options.find("--lower 0 --upper 140"), 21, "--lower 6 --upper 15");
        Outputs expected = analyse(dir.file("original"), sample(name), options);
        ASSERT_EQ(expected.status, 0) << expected.err;
        std::string scaled = options;
        if (f.sixteen) scaled.replace(scaled.find("--upper 140"), 11, "--upper " + std::to_string(140 * 257));
        expectSame(analyse(dir.file("copy"), copy, scaled), expected);
      }
    }
  }
}

// PNG and JPEG scans, read through libpng and libjpeg a row at a time: the
// same pixels stored as PNG, as TIFF, and a JPEG against its own pixels
// decoded by ImageMagick into PNG and TIFF give the same files; 16 bits,
// colour by its channel, the resolution of pHYs and JFIF; what would be
// decoded whole, colour without a channel and cut files are refused.
TEST(StoredForms, PngAndJpegScans) {
  fixtures::TempDir dir;
  const std::string scan = shellQuote(sample("roots-grey8.tif"));
  const auto make = [&](const std::string& name, const std::string& command) {
    const std::string path = dir.file(name);
    // "PNG:" before the name chooses the format of a file named scan.x
    EXPECT_EQ(run(command + (command.back() == ':' ? "" : " ") + shellQuote(path) + " 2>/dev/null"), 0) << command;
    return path;
  };
  // without resolution, so that only the pixels count: each measured at
  // 254 dpi, which a file's own resolution overrides
  const std::string options = "--lower 0 --upper 140 --dpi 254";
  make("src.pgm", "convert " + scan + " -strip");
  const std::string pgm = shellQuote(dir.file("src.pgm"));
  std::filesystem::create_directories(dir.file("png"));
  make("png/scan.x", "convert " + pgm + " PNG:");
  std::filesystem::create_directories(dir.file("tif"));
  make("tif/scan.x", "convert " + pgm + " -compress none TIFF:");
  std::filesystem::create_directories(dir.file("jpg"));
  make("jpg/scan.x", "convert " + pgm + " -quality 90 JPEG:");
  std::filesystem::create_directories(dir.file("jpgpng"));
  make("jpgpng/scan.x", "convert " + shellQuote("JPEG:" + dir.file("jpg/scan.x")) + " PNG:");
  std::filesystem::create_directories(dir.file("jpgtif"));
  make("jpgtif/scan.x", "convert " + shellQuote("JPEG:" + dir.file("jpg/scan.x")) + " -compress none TIFF:");
  std::filesystem::create_directories(dir.file("png16"));
  make("png16/scan.x", "convert " + pgm + " -depth 16 -define png:bit-depth=16 PNG:");
  std::filesystem::create_directories(dir.file("rgb"));
  make("rgb/scan.x", "convert " + pgm + " -define png:color-type=2 PNG:");

  const Outputs tiff = analyse(dir.file("out-tif"), dir.file("tif/scan.x"), options);
  ASSERT_EQ(tiff.status, 0) << tiff.err;
  expectSame(analyse(dir.file("out-png"), dir.file("png/scan.x"), options), tiff);
  expectSame(analyse(dir.file("out-png16"), dir.file("png16/scan.x"),
                     "--dpi 254 --lower 0 --upper " + std::to_string(140 * 257)),
             tiff);
  expectSame(analyse(dir.file("out-rgb"), dir.file("rgb/scan.x"), options + " --channel green"), tiff);
  const Outputs jpegTiff = analyse(dir.file("out-jpgtif"), dir.file("jpgtif/scan.x"), options);
  expectSame(analyse(dir.file("out-jpg"), dir.file("jpg/scan.x"), options), jpegTiff);
  expectSame(analyse(dir.file("out-jpgpng"), dir.file("jpgpng/scan.x"), options), jpegTiff);
  EXPECT_NE(jpegTiff.summary, tiff.summary);  // JPEG's losses are measured too

  // the resolution: pHYs per metre, JFIF per inch
  const std::string withPhys = make("res.png", "convert " + scan);
  const Outputs phys = analyse(dir.file("out-phys"), withPhys, options);
  EXPECT_NE(phys.out.find("X-resolution =  118.11 pixels per cm"), std::string::npos) << phys.out;
  const std::string jfif = make("res.jpg", "convert " + pgm + " -units PixelsPerInch -density 254");
  const Outputs dpi = analyse(dir.file("out-jfif"), jfif, options);
  EXPECT_NE(dpi.out.find("X-resolution =  100.00 pixels per cm"), std::string::npos) << dpi.out;

  struct Refused {
    std::string file;
    const char* says;
  };
  const std::string cutPng = dir.file("cut.png"), cutJpeg = dir.file("cut.jpg");
  const std::string pngBytes = readFile(dir.file("png/scan.x")), jpegBytes = readFile(dir.file("jpg/scan.x"));
  fixtures::writeFile(cutPng, pngBytes.substr(0, pngBytes.size() / 2));
  fixtures::writeFile(cutJpeg, jpegBytes.substr(0, jpegBytes.size() / 2));
  fixtures::writeFile(dir.file("head.jpg"), jpegBytes.substr(0, 40));
  const Refused refused[] = {
      {dir.file("rgb/scan.x"), "not analysed: its rows cannot be read (a colour image (--channel"},
      {make("interlaced.png", "convert " + pgm + " -interlace PNG"), "(an interlaced PNG, which is decoded whole"},
      {make("progressive.jpg", "convert " + pgm + " -interlace JPEG"), "(a progressive JPEG, which is decoded whole"},
      {dir.file("head.jpg"), "its rows cannot be read (a JPEG cut short before its rows (libjpeg: "},
      {cutPng, "but only"},
      {cutJpeg, "but only"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.file);
    const Outputs o = analyse(dir.file("out-refused"), r.file, options);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(r.says), std::string::npos) << o.err;
  }
}

// An RGB image whose green channel is the scan: read as its green channel
// it gives the scan's bytes; refused without a channel.
TEST(StoredForms, ColourReadByItsChannel) {
  fixtures::TempDir dir;
  const std::string scan = shellQuote(sample("roots-grey8.tif"));
  std::filesystem::create_directories(dir.file("colour"));
  std::string copy = dir.file("colour/roots-grey8.tif");
  ASSERT_EQ(run("convert " + scan + " -negate " + scan + " \\( " + scan + " -evaluate set 30% \\) -combine " +
                "-type TrueColor -compress zip " + shellQuote(copy)), 0);
  Outputs expected = analyse(dir.file("original"), sample("roots-grey8.tif"), "--lower 0 --upper 140");
  expectSame(analyse(dir.file("copy"), copy, "--lower 0 --upper 140 --channel green"), expected);
  Outputs refused = analyse(dir.file("refused"), copy, "--lower 0 --upper 140");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("not analysed: a colour image (--channel luma, red, green or blue"), std::string::npos)
      << refused.err;
}

// Two grey levels with noise: Otsu's threshold lies at the top of the dark
// level, whatever the mixture; the thresholds are printed after the
// measures and written with every CSV row. A bilevel image has none.
TEST(StoredForms, OtsuOnTwoNoisyLevels) {
  fixtures::TempDir dir;
  std::vector<std::vector<int>> rows(40, std::vector<int>(60));
  std::srand(5);
  int darkTop = 0, lightBottom = 255;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      bool dark = (x >= 20 && x < 24) || (y >= 30 && y < 33 && x > 5);  // a root and a branch
      int v = (dark ? 70 : 190) + std::rand() % 21 - 10;
      rows[y][x] = v;
      if (dark) darkTop = std::max(darkTop, v);
      else lightBottom = std::min(lightBottom, v);
    }
  std::string image = dir.file("levels.tif");
  ASSERT_TRUE(fixtures::writeGreyTiff(image, rows));
  Outputs o = analyse(dir.file("run"), image, "--threshold otsu --min-ratio 0");
  EXPECT_EQ(o.status, 0) << o.err;
  const std::string thresholds = "0 to " + std::to_string(darkTop);
  EXPECT_NE(o.out.find("  Lumped Width      = "), std::string::npos);
  EXPECT_NE(o.out.find("\n  Thresholds (Otsu) = " + thresholds + "\n\n"), std::string::npos) << o.out;
  std::vector<std::string> csv = fixtures::lines(o.csv);
  ASSERT_GE(csv.size(), 2u);
  EXPECT_EQ(csv[0], "image,path,roi,object,perimeter,area,length,width,top,end,left,right,slope,intercept,r2,pixels,unit,"
                    "lower,upper,polarity");
  for (std::size_t k = 1; k < csv.size(); ++k)
    EXPECT_TRUE(csv[k].ends_with(",pixel,0," + std::to_string(darkTop) + ",dark"));

  // with --invert the light level is the object: the same split from the other side
  Outputs inverted = analyse(dir.file("inverted"), image, "--threshold otsu --invert");
  EXPECT_NE(inverted.out.find("  Thresholds (Otsu) = 0 to " + std::to_string(255 - lightBottom) + "\n"),
            std::string::npos)
      << inverted.out;

  Outputs bilevel = analyse(dir.file("bilevel"), sample("roots-bilevel.tif"), "--threshold otsu");
  EXPECT_EQ(bilevel.out.find("Thresholds"), std::string::npos);
  EXPECT_TRUE(fixtures::lines(bilevel.csv).at(1).ends_with(",cm,,,"));

  // a CSV file written without the thresholds takes no rows with them, nor the other way round
  EXPECT_EQ(analyse(dir.file("run"), image, "--lower 0 --upper 100", false).status, 2);
  EXPECT_NE(readFile(dir.file("run/err.txt")).find("has the columns of a run with --threshold otsu"),
            std::string::npos);
}

// scikit-image's threshold_otsu on the pixels of each scan, as ImageMagick
// reads them, is the upper threshold filum-batch chooses.
TEST(StoredForms, OtsuAgreesWithScikitImage) {
  if (run("/usr/bin/python3 -c 'import skimage' 2>/dev/null") != 0) GTEST_SKIP() << "python3-skimage is missing";
  fixtures::TempDir dir;
  std::string sixteen = dir.file("sixteen.tif");
  ASSERT_EQ(run("convert " + shellQuote(sample("roots-grey8.tif")) + " -evaluate multiply 1.3 -depth 16 "
                "+noise Gaussian -attenuate 0.2 " + shellQuote(sixteen)), 0);
  for (const std::string& image : {sample("roots-grey8.tif"), sample("roots-strips.tif"), sample("roots-mm.tif"), sixteen}) {
    SCOPED_TRACE(image);
    std::string pgm = dir.file("pixels.pgm");
    ASSERT_EQ(run("convert " + shellQuote(image) + " " + shellQuote(pgm)), 0);
    std::string script = dir.file("otsu.py");
    fixtures::writeFile(script,
                        "import sys, numpy\n"
                        "from skimage.filters import threshold_otsu\n"
                        "data = open(sys.argv[1], 'rb').read()\n"
                        "fields = data.split(maxsplit=4)\n"
                        "w, h, top = int(fields[1]), int(fields[2]), int(fields[3])\n"
                        "kind = '>u2' if top > 255 else 'u1'\n"
                        "pixels = numpy.frombuffer(fields[4], dtype=kind).reshape(h, w)\n"
                        "print(int(threshold_otsu(pixels)))\n");
    std::string answer = dir.file("answer.txt");
    ASSERT_EQ(run("/usr/bin/python3 " + shellQuote(script) + " " + shellQuote(pgm) + " > " + shellQuote(answer)), 0);
    std::string expected = fixtures::lines(readFile(answer)).at(0);
    Outputs o = analyse(dir.file("run"), image, "--threshold otsu");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("  Thresholds (Otsu) = 0 to " + expected + "\n"), std::string::npos) << o.out;
  }
}

// A strip cut short ends the analysis with libtiff's reason and the
// shortfall; the rows before it are reported; the exit status is 1.
TEST(StoredForms, DamagedStripEndsWithAReason) {
  fixtures::TempDir dir;
  std::string lzw = dir.file("lzw.tif"), cut = dir.file("cut.tif");
  ASSERT_EQ(run("tiffcp -c lzw -r 300 " + shellQuote(sample("roots-grey8.tif")) + " " + shellQuote(lzw)), 0);
  // one strip: its data runs from byte 8 to the directory; garbling its
  // second half leaves codes LZW cannot take
  std::string bytes = readFile(lzw);
  for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 400; ++i) bytes[i] = char(0xFF);
  fixtures::writeFile(cut, bytes);
  Outputs o = analyse(dir.file("run"), cut, "--lower 0 --upper 140");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("cut.tif: libtiff: Using code not yet in table"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("cut.tif: File Length Error! "), std::string::npos) << o.err;
  EXPECT_NE(o.out.find("cut.tif:"), std::string::npos);
}
