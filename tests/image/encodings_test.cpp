// The encodings other tools write, read through the libraries: each file a
// tool writes (tiffcp, ImageMagick, netpbm's pnmtojpeg and pnmtopng) gives
// the pixels of its source, or of the same file decoded by netpbm, with 0
// values different; what the readers cannot deliver row by row is refused
// with its reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/names.h"
#include "image/imagepass.h"
#include "image/libtiffreader.h"
#include "image/linereader.h"
#include "image/readerchoice.h"
#include "image_fixture.h"
#include "tests/support/fixtures.h"

using namespace imagetest;
using fixtures::shellQuote;

namespace {

using Lines = std::vector<std::vector<uint16_t>>;
using Rows = DeliveredRows;

Rows readWith(const std::string& path, ColorChannel channel = channelNone) { return readDeliveredRows(path, channel); }

std::string made(const fixtures::TempDir& dir, const std::string& name, const std::string& command) {
  const std::string out = dir.file(name);
  EXPECT_EQ(fixtures::run(command + " > " + shellQuote(out) + " 2>/dev/null"), 0) << command;
  return out;
}

std::string sample(const std::string& name) { return std::string(FILUM_SOURCE_DIR "/samples/") + name; }

// A binary PGM or PPM as the line reader delivers it: grey as stored,
// colour by channel.
Lines linesOf(const std::string& pnm, ColorChannel channel) {
  const Netpbm decoded = readNetpbm(readBytes(pnm));
  Lines lines(decoded.height);
  for (uint32_t y = 0; y < decoded.height; ++y)
    for (uint32_t x = 0; x < decoded.width; ++x) {
      const uint32_t* p = &decoded.samples[(std::size_t(y) * decoded.width + x) * decoded.channels];
      lines[y].push_back(uint16_t(decoded.channels == 3 ? channelValue(channel, p[0], p[1], p[2]) : p[0]));
    }
  return lines;
}

}  // namespace

// Each codec and layout tiffcp writes, on the 8-bit, 4-bit and bilevel
// scans, a 16-bit and a 2-bit copy and 8 and 4 bits of 0 white, and on an RGB image by each
// channel: the rows of the file it was copied from. JPEG and WebP, lossy,
// against their own pixels uncompressed by tiffcp.
TEST(Encodings, TiffCodecsGiveTheRowsOfTheirSource) {
  fixtures::TempDir dir;
  const std::string grey8 = sample("roots-grey8.tif");
  const std::string sources[] = {
      grey8,
      sample("roots-grey4.tif"),
      sample("roots-bilevel.tif"),
      made(dir, "grey16.tif", "convert " + shellQuote(grey8) + " -depth 16 -compress none tif:-"),
      made(dir, "grey2.tif", "convert " + shellQuote(grey8) + " -depth 2 -compress none tif:-"),
      made(dir, "white8.tif", "tifftopnm " + shellQuote(grey8) + " 2>/dev/null | pnmtotiff -miniswhite"),
      made(dir, "white4.tif", "tifftopnm " + shellQuote(grey8) + " 2>/dev/null | pnmdepth 15 | pnmtotiff -miniswhite"),
  };
  const char* codecs[] = {"lzw:2", "zip:2", "zip:p9", "lzma", "lzma:2", "zstd", "zstd:2", "lerc", "packbits"};
  const char* layouts[] = {"", "-t -w 32 -l 16", "-r 1", "-t -w 16 -l 400"};
  int files = 0;
  for (const std::string& source : sources) {
    const Rows expected = readWith(source);
    ASSERT_TRUE(expected.complete) << source;
    if (source.ends_with("white8.tif") || source.ends_with("white4.tif")) EXPECT_EQ(currentImage().image.photometric, 0);
    const uint8_t bits = currentImage().image.bitsPerSample;
    for (const char* codec : codecs)
      for (const char* layout : layouts) {
        const std::string name = "copy" + std::to_string(files) + ".tif";
        const std::string command = std::string("tiffcp -c ") + codec + " " + layout + " " + shellQuote(source) +
                                    " " + shellQuote(dir.file(name));
        // a codec that takes no samples of this depth (a predictor on one bit)
        if (fixtures::run(command + " 2>/dev/null") != 0) continue;
        ++files;
        SCOPED_TRACE(command);
        const Rows got = readWith(dir.file(name));
        EXPECT_TRUE(currentImage().image.undecodable.empty()) << currentImage().image.undecodable;
        EXPECT_EQ(currentImage().image.bitsPerSample, bits);
        EXPECT_TRUE(libraryLines().empty()) << libraryLines().front();
        EXPECT_TRUE(got.complete);
        EXPECT_TRUE(got.lines == expected.lines);
      }
  }
  EXPECT_GE(files, 100);

  // colour, by each channel: the codecs on a plane per sample and in tiles;
  // WebP, lossy, against its own pixels uncompressed
  const std::string rgb = made(dir, "rgb.tif", "ppmrainbow -width 61 -height 19 red blue green | pnmtotiff -truecolor");
  const char* colourCopies[] = {"-c lzma -p separate", "-c zstd:2 -t -w 16 -l 16", "-c zip -p separate -r 3",
                                "-c lerc -t -w 32 -l 32", "-c webp"};
  for (const char* copy : colourCopies) {
    SCOPED_TRACE(copy);
    const std::string path = dir.file("colour.tif"), uncompressed = dir.file("colour-plain.tif");
    ASSERT_EQ(fixtures::run(std::string("tiffcp ") + copy + " " + shellQuote(rgb) + " " + shellQuote(path)), 0);
    ASSERT_EQ(fixtures::run("tiffcp -c none " + shellQuote(path) + " " + shellQuote(uncompressed)), 0);
    for (ColorChannel channel : {channelLuma, channelRed, channelGreen, channelBlue}) {
      const Rows expected = readWith(std::string(copy) == "-c webp" ? uncompressed : rgb, channel);
      const Rows got = readWith(path, channel);
      EXPECT_TRUE(currentImage().image.undecodable.empty()) << currentImage().image.undecodable;
      EXPECT_TRUE(got.complete);
      EXPECT_TRUE(got.lines == expected.lines);
    }
  }

  const std::string jpeg = dir.file("jpeg.tif"), plain = dir.file("plain.tif");
  ASSERT_EQ(fixtures::run("tiffcp -c jpeg:90 -r 16 " + shellQuote(grey8) + " " + shellQuote(jpeg)), 0);
  ASSERT_EQ(fixtures::run("tiffcp -c none " + shellQuote(jpeg) + " " + shellQuote(plain)), 0);
  const Rows decoded = readWith(plain);
  const Rows got = readWith(jpeg);
  EXPECT_EQ(currentImage().image.readerReason, "JPEG compression");
  EXPECT_TRUE(got.complete);
  EXPECT_TRUE(got.lines == decoded.lines);
}

// JBIG, which libtiff decodes only a whole strip at a time, is refused
// before a row for that reason, not failed at its first row; SGILog's
// luminance, in strips or tiles, for its photometric interpretation, not as
// merely compressed.
TEST(Encodings, JbigAndSgiLogAreRefusedForTheirReasons) {
  fixtures::TempDir dir;
  const std::string path = dir.file("jbig.tif");
  ASSERT_EQ(fixtures::run("tiffcp -c jbig " + shellQuote(sample("roots-bilevel.tif")) + " " + shellQuote(path)), 0);
  const Rows rows = readWith(path);
  EXPECT_EQ(currentImage().image.undecodable, "ISO JBIG compression, which libtiff decodes only a whole image at a time");
  EXPECT_TRUE(rows.lines.empty());
  EXPECT_TRUE(libraryLines().empty()) << libraryLines().front();

  const std::string grey16 =
      made(dir, "grey16.tif", "convert " + shellQuote(sample("roots-grey8.tif")) + " -depth 16 -compress none tif:-");
  for (const char* layout : {"", "-t -w 32 -l 16"}) {
    SCOPED_TRACE(layout);
    const std::string log = dir.file("log.tif");
    ASSERT_EQ(fixtures::run(std::string("tiffcp -c sgilog ") + layout + " " + shellQuote(grey16) + " " + shellQuote(log)),
              0);
    readWith(log);
    EXPECT_EQ(currentImage().image.undecodable, "photometric interpretation 32844");
  }
}

// pnmtojpeg's JPEGs of grey and colour, of odd sizes, with restart markers,
// optimised tables and each chroma sampling, against jpegtopnm's pixels of
// the same file; the JFIF density of each unit gives the resolution (none
// for a bare aspect ratio).
TEST(Encodings, JpegsGiveThePixelsNetpbmDecodes) {
  fixtures::TempDir dir;
  const std::string scan = shellQuote(sample("roots-grey8.tif"));
  struct Source {
    const char* name;
    std::string command;
  };
  const Source sources[] = {
      {"grey", "tifftopnm " + scan + " 2>/dev/null | pamcut -left 40 -top 30 -width 61 -height 45"},
      {"one", "tifftopnm " + scan + " 2>/dev/null | pamcut -left 40 -top 30 -width 1 -height 1"},
      {"odd", "tifftopnm " + scan + " 2>/dev/null | pamcut -left 3 -top 5 -width 17 -height 13"},
      {"colour", "ppmrainbow -width 61 -height 19 red blue green black white"},
      {"thin", "ppmrainbow -width 3 -height 33 red yellow"},
  };
  const char* options[] = {"", "--restart=1", "--restart=2B", "--optimize", "--quality=100 --sample=1x1",
                           "--sample=2x1", "--sample=2x2 --restart=1"};
  for (const Source& source : sources) {
    const std::string pnm = made(dir, std::string(source.name) + ".pnm", source.command);
    const bool colour = source.name[0] == 'c' || source.name[0] == 't';
    for (const char* option : options) {
      const std::string command = std::string("pnmtojpeg ") + option + " " + shellQuote(pnm);
      SCOPED_TRACE(command);
      const std::string jpeg = made(dir, "scan.jpg", command);
      const std::string decoded = made(dir, "decoded.pnm", "jpegtopnm " + shellQuote(jpeg));
      for (ColorChannel channel : {channelLuma, channelRed, channelGreen, channelBlue}) {
        const Rows got = readWith(jpeg, channel);
        EXPECT_TRUE(currentImage().image.undecodable.empty()) << currentImage().image.undecodable;
        EXPECT_TRUE(libraryLines().empty()) << libraryLines().front();
        EXPECT_TRUE(got.complete);
        EXPECT_TRUE(got.lines == linesOf(decoded, channel));
        if (!colour) break;
      }
    }
  }

  const std::string grey = dir.file("grey.pnm");
  struct Density {
    const char* option;
    double xPerCm, yPerCm;
  };
  const Density densities[] = {{"--density=300x150dpi", 300 / 2.54, 150 / 2.54},
                               {"--density=100x120dpcm", 100, 120},
                               {"--density=2x1", 0, 0}};
  for (const Density& d : densities) {
    SCOPED_TRACE(d.option);
    readWith(made(dir, "dense.jpg", std::string("pnmtojpeg ") + d.option + " " + shellQuote(grey)));
    EXPECT_EQ(currentImage().image.resolutionUnit, d.xPerCm > 0 ? "cm" : "pixel");
    EXPECT_NEAR(currentImage().image.xResolution, d.xPerCm > 0 ? d.xPerCm : 1.0, 1e-9);
    EXPECT_NEAR(currentImage().image.yResolution, d.yPerCm > 0 ? d.yPerCm : 1.0, 1e-9);
  }
}

// pnmtopng's PNGs: grey of each depth netpbm chooses by the maxval, a
// transparent level, gAMA, texts, a short and a full palette, RGB, pHYs in
// metres (the resolution) and of an unknown unit (none): the pixels
// pngtopam decodes from the same file, grey scaled to 0 .. 255 below 8
// bits. Interlaced, which is decoded whole, is refused for that.
TEST(Encodings, PngsGiveThePixelsNetpbmDecodes) {
  fixtures::TempDir dir;
  const std::string scan = shellQuote(sample("roots-grey8.tif"));
  const std::string cut = "tifftopnm " + scan + " 2>/dev/null | pamcut -left 40 -top 30 -width 61 -height 45";
  const std::string text = dir.file("text");
  fixtures::writeFile(text, "Comment a scan\n");
  struct Case {
    const char* id;
    std::string source, options;
    bool colour;
  };
  const Case cases[] = {
      {"grey8", cut, "", false},
      {"grey8-gamma-text", cut, "-gamma=.45 -ztxt=" + shellQuote(text) + " -text=" + shellQuote(text), false},
      {"grey8-transparent", cut, "-transparent=gray50", false},
      {"grey4", cut + " | pnmdepth 15", "", false},
      {"grey2", cut + " | pnmdepth 3", "-transparent=black", false},
      {"grey1", cut + " | pnmdepth 1", "", false},
      {"grey16", "pgmramp -lr -maxval 65535 61 7", "-size=\"3000 2000 1\"", false},
      {"short-palette", "ppmrainbow -width 61 -height 7 red blue | pnmquant 5 2>/dev/null", "", true},
      {"short-palette-transparent", "ppmrainbow -width 61 -height 7 red blue | pnmquant 5 2>/dev/null",
       "-transparent=red", true},
      {"full-palette", "pgmramp -lr 256 2 | pgmtoppm red-blue", "", true},
      {"rgb", "ppmrainbow -width 61 -height 7 red blue", "-force -size=\"2 1 0\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string pnm = made(dir, std::string(c.id) + ".pnm", c.source);
    const std::string png = made(dir, std::string(c.id) + ".png", "pnmtopng " + c.options + " " + shellQuote(pnm));
    const std::string decoded = made(dir, std::string(c.id) + ".pam.pnm", "pngtopam " + shellQuote(png));
    const Netpbm netpbm = readNetpbm(readBytes(decoded));
    Lines expected = linesOf(decoded, channelLuma);
    if (netpbm.bitmap)
      for (auto& line : expected)
        for (uint16_t& v : line) v = v ? 0 : 255;
    else if (netpbm.channels == 1 && netpbm.top < 255)
      for (auto& line : expected)
        for (uint16_t& v : line) v = uint16_t(v * 255 / netpbm.top);
    const Rows got = readWith(png, c.colour ? channelLuma : channelNone);
    EXPECT_TRUE(currentImage().image.undecodable.empty()) << currentImage().image.undecodable;
    EXPECT_TRUE(libraryLines().empty()) << libraryLines().front();
    EXPECT_TRUE(got.complete);
    EXPECT_TRUE(got.lines == expected);
    if (c.options.find("-size=\"3000 2000 1\"") != std::string::npos) {
      EXPECT_EQ(currentImage().image.resolutionUnit, "cm");
      EXPECT_DOUBLE_EQ(currentImage().image.xResolution, 30);
      EXPECT_DOUBLE_EQ(currentImage().image.yResolution, 20);
    } else {
      EXPECT_EQ(currentImage().image.resolutionUnit, "pixel");
    }
  }
  const std::string interlaced = made(dir, "interlaced.png", "pnmtopng -interlace " + shellQuote(dir.file("grey8.pnm")));
  const Rows rows = readWith(interlaced);
  EXPECT_EQ(currentImage().image.undecodable, "an interlaced PNG, which is decoded whole (save it without interlacing)");
  EXPECT_TRUE(rows.lines.empty());
}
