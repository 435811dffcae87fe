// The libtiff path: the sample scans stored as other tools store them
// (written here by tiffcp and ImageMagick) give exactly the line buffers of
// the uncompressed file; the choice of reader and its reason; 16 and 2 bits,
// palettes, colour channels; refusals; damaged files that end with a reason.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <random>
#include <string>
#include <vector>

#include "core/names.h"
#include "image/libtiffreader.h"
#include "image/linereader.h"
#include "image/readerchoice.h"
#include "image_fixture.h"
#include "tests/support/fixtures.h"

using namespace imagetest;

namespace {

std::string sample(const std::string& name) { return std::string(FILUM_SOURCE_DIR "/samples/") + name; }

struct Rows {
  std::vector<std::vector<uint16_t>> lines;  // indices 1 to width of each row read
  bool opened = false;
  bool complete = false;  // every one of height rows was read
};

// Every row of the current image as the line reader delivers it.
Rows readAllRows() {
  Rows rows;
  int stopCode = 0;
  if (!allocateImageBuffers(&stopCode)) return rows;
  rows.opened = beginImagePass();
  if (!rows.opened) return rows;
  uint16_t* line = app.lineWindow[1];
  uint32_t r = 0;
  for (; r < app.image.height && readImageLine(line); ++r) rows.lines.emplace_back(line + 1, line + 1 + app.image.width);
  rows.complete = r == app.image.height;
  closeImageFile();
  releaseImageBuffers();
  return rows;
}

Rows readWith(const std::string& path, ColorChannel channel = channelNone) {
  chooseReader(path, channel);
  return readAllRows();
}

// The rows of a binary PPM as a channel reads them.
std::vector<std::vector<uint16_t>> linesOfPpm(const std::vector<uint8_t>& bytes, ColorChannel channel) {
  const Netpbm ppm = readNetpbm(bytes);
  std::vector<std::vector<uint16_t>> lines(ppm.height);
  for (uint32_t y = 0; y < ppm.height; ++y)
    for (uint32_t x = 0; x < ppm.width; ++x) {
      const uint32_t* p = &ppm.samples[(std::size_t(y) * ppm.width + x) * 3];
      lines[y].push_back(uint16_t(channelValue(channel, p[0], p[1], p[2])));
    }
  return lines;
}

std::string made(const fixtures::TempDir& dir, const std::string& name, const std::string& command) {
  std::string out = dir.file(name);
  EXPECT_EQ(fixtures::run(command + " " + fixtures::shellQuote(out) + " 2>/dev/null"), 0) << command;
  return out;
}

}  // namespace

// The table of stored forms: each must deliver the rows of the uncompressed
// scan, through libtiff, without a notice, and say why libtiff reads it.
TEST(LibtiffReader, StoredFormsDeliverTheRowsOfTheUncompressedScan) {
  fixtures::TempDir dir;
  struct Form {
    const char* id;
    const char* scan;
    const char* tiffcpOptions;
    const char* reason;
  };
  const Form forms[] = {
      {"lzw-8", "roots-grey8.tif", "-c lzw", "LZW compression"},
      {"zip-8", "roots-grey8.tif", "-c zip", "AdobeDeflate compression"},
      {"packbits-8", "roots-grey8.tif", "-c packbits", "PackBits compression"},
      {"tiled-8", "roots-grey8.tif", "-t -w 256 -l 256", "tiles of 256 x 256"},
      {"tiled-odd-8", "roots-grey8.tif", "-t -w 48 -l 32 -c lzw", "LZW compression, tiles of 48 x 32"},
      {"big-8", "roots-grey8.tif", "-8", "BigTIFF"},
      {"big-mm-lzw-8", "roots-mm.tif", "-8 -B -c lzw", "LZW compression, BigTIFF"},
      {"lzw-4", "roots-grey4.tif", "-c lzw", "LZW compression"},
      {"tiled-4", "roots-grey4.tif", "-t -w 256 -l 256", "tiles of 256 x 256"},
      {"big-4", "roots-grey4.tif", "-8", "BigTIFF"},
      {"lzw-1", "roots-bilevel.tif", "-c lzw", "LZW compression"},
      {"g4-1", "roots-bilevel.tif", "-c g4", "CCITT Group 4 compression"},
      {"g3-1", "roots-bilevel.tif", "-c g3:2d", "CCITT Group 3 compression"},
      {"tiled-1", "roots-bilevel.tif", "-t -w 256 -l 256", "tiles of 256 x 256"},
      {"zip-strips", "roots-strips.tif", "-c zip -r 7", "AdobeDeflate compression"},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.id);
    Rows expected = readWith(sample(f.scan));
    ASSERT_EQ(app.image.reader, readerOwn);
    ASSERT_TRUE(expected.complete);
    const ImageInfo original = app.image;

    std::string path = made(dir, std::string(f.id) + ".tif",
                            std::string("tiffcp ") + f.tiffcpOptions + " " + fixtures::shellQuote(sample(f.scan)));
    Rows got = readWith(path);
    EXPECT_EQ(app.image.reader, readerLibtiff);
    EXPECT_EQ(app.image.readerReason, f.reason);
    EXPECT_TRUE(noticeLog().empty()) << noticeLog().front();
    EXPECT_EQ(app.image.questionableTag, 0);
    EXPECT_EQ(app.image.width, original.width);
    EXPECT_EQ(app.image.bitsPerSample, original.bitsPerSample);
    EXPECT_EQ(app.image.bytesPerRow, original.bytesPerRow);
    EXPECT_EQ(app.image.resolutionUnit, original.resolutionUnit);
    EXPECT_DOUBLE_EQ(app.image.xResolution, original.xResolution);
    EXPECT_TRUE(got.complete);
    EXPECT_TRUE(got.lines == expected.lines);
  }
}

// ImageMagick's 16-bit copy of the 8-bit scan holds 257 v for each v, in
// either polarity; its 2-bit copy and a grey palette come out as 8-bit grey
// with the values ImageMagick itself gives them.
TEST(LibtiffReader, SixteenAndTwoBitsAndGreyPalettes) {
  fixtures::TempDir dir;
  const std::string scan = fixtures::shellQuote(sample("roots-grey8.tif"));
  Rows eight = readWith(sample("roots-grey8.tif"));
  ASSERT_TRUE(eight.complete);

  for (const char* polarity : {"min-is-black", "min-is-white"}) {
    SCOPED_TRACE(polarity);
    std::string path = made(dir, std::string("w16-") + polarity + ".tif",
                            "convert " + scan + " -depth 16 -define tiff:photometric=" + polarity + " -compress lzw");
    Rows got = readWith(path);
    EXPECT_EQ(app.image.bitsPerSample, 16);
    EXPECT_EQ(app.image.bytesPerRow, 2 * app.image.width);
    EXPECT_EQ(app.image.readerReason, "LZW compression, 16 bits per sample");
    EXPECT_TRUE(noticeLog().empty());
    ASSERT_TRUE(got.complete);
    std::vector<std::vector<uint16_t>> scaled = eight.lines;
    for (auto& line : scaled)
      for (uint16_t& v : line) v = uint16_t(v * 257);
    EXPECT_TRUE(got.lines == scaled);
  }

  struct Reduced {
    const char* id;
    const char* options;
    const char* reason;
  };
  const Reduced reduced[] = {
      {"two-bits", "-depth 2 -compress none", "2 bits per sample"},
      {"palette", "-colors 12 -type Palette -compress none", "a grey palette"},
  };
  for (const Reduced& r : reduced) {
    SCOPED_TRACE(r.id);
    std::string path = made(dir, std::string(r.id) + ".tif", "convert " + scan + " " + r.options);
    std::string reference = made(dir, std::string(r.id) + ".pgm", "convert " + fixtures::shellQuote(path) + " -depth 8");
    Rows got = readWith(path);
    EXPECT_EQ(app.image.reader, readerLibtiff);
    EXPECT_EQ(app.image.readerReason, r.reason);
    EXPECT_EQ(app.image.bitsPerSample, 8);
    ASSERT_TRUE(got.complete);
    Pnm pnm = readPnm(reference);
    ASSERT_EQ(pnm.width, int(app.image.width));
    std::vector<std::vector<uint16_t>> expected(pnm.height);
    for (int y = 0; y < pnm.height; ++y)
      for (int x = 0; x < pnm.width; ++x) expected[y].push_back(pnm.data[std::size_t(y) * pnm.width + x]);
    EXPECT_TRUE(got.lines == expected);
  }
}

// Palette indices of every width from 1 to 8 bits, written by libtiff with
// a grey colour map (entry k is the grey of k on a scale of 2^bits - 1):
// each pixel is the grey of its own index, also where an index of 3, 5, 6
// or 7 bits crosses a byte, and no byte past the row is read.
TEST(LibtiffReader, PaletteIndicesOfEveryWidth) {
  fixtures::TempDir dir;
  std::mt19937 random(7);
  const uint32_t width = 37, height = 5;  // odd, so that rows end inside a byte
  for (uint16_t bits = 1; bits <= 8; ++bits) {
    SCOPED_TRACE(bits);
    const uint32_t entries = 1u << bits;
    std::vector<uint16_t> map(entries);
    for (uint32_t k = 0; k < entries; ++k) map[k] = uint16_t(k * 65535 / (entries - 1));
    std::vector<std::vector<uint32_t>> indices(height, std::vector<uint32_t>(width));
    const std::string path = dir.file("palette" + std::to_string(bits) + ".tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
    for (uint32_t y = 0; y < height; ++y) {
      std::vector<uint8_t> packed((width * bits + 7) / 8, 0);
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t index = random() % entries;
        indices[y][x] = index;
        for (uint32_t b = 0; b < bits; ++b)
          if (index >> (bits - 1 - b) & 1) {
            const uint32_t at = x * bits + b;
            packed[at / 8] |= uint8_t(0x80 >> (at % 8));
          }
      }
      ASSERT_EQ(TIFFWriteScanline(tif, packed.data(), y, 0), 1);
    }
    TIFFClose(tif);

    Rows got = readWith(path);
    EXPECT_EQ(app.image.reader, readerLibtiff);
    EXPECT_EQ(app.image.bitsPerSample, 8);
    ASSERT_TRUE(got.complete);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x)
        ASSERT_EQ(got.lines[y][x], uint32_t(map[indices[y][x]]) * 255 / 65535) << "row " << y << " column " << x;
  }
}

// Pixels of more than one sample, or of signed ones, are not what the
// header reader's rows hold: the tag is questionable (the interactive
// program shows its notice and the information dialog) and the rows are
// named as libtiff names them, so that the batch tool refuses the file in
// the same words whichever reader would take it.
TEST(LibtiffReader, SamplesTheRowsDoNotHold) {
  const std::string fixtures = FILUM_SOURCE_DIR "/tests/fixtures/tiff/";
  struct Case {
    const char* file;
    const char* notice;
    const char* undecodable;
  };
  const Case cases[] = {
      {"grey-alpha.tif", "5:277", "2 samples per grey pixel"},
      {"signed8.tif", "5:339", "signed samples"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    chooseReader(fixtures + c.file);
    EXPECT_EQ(app.image.reader, readerOwn);
    EXPECT_EQ(noticeLog(), std::vector<std::string>{c.notice});
    EXPECT_EQ(app.image.undecodable, c.undecodable);
  }
}

// An RGB image whose red channel is the scan, green its negative and blue
// flat: each channel is read as chosen, and the luma rounds 0.299 R +
// 0.587 G + 0.114 B. Without a channel it stays refused, naming the option.
TEST(LibtiffReader, ColourChannels) {
  fixtures::TempDir dir;
  const std::string scan = fixtures::shellQuote(sample("roots-grey8.tif"));
  std::string rgb = made(dir, "rgb.tif",
                         "convert " + scan + " \\( " + scan + " -negate \\) \\( " + scan +
                             " -evaluate set 40% \\) -combine -type TrueColor -compress lzw");
  Rows grey = readWith(sample("roots-grey8.tif"));

  chooseReader(rgb);
  EXPECT_EQ(app.image.reader, readerOwn);
  EXPECT_EQ(app.image.colorMode, colorRGB);

  Rows red = readWith(rgb, channelRed);
  EXPECT_EQ(app.image.readerReason, "LZW compression, colour read as its red channel");
  EXPECT_TRUE(red.lines == grey.lines);
  Rows green = readWith(rgb, channelGreen);
  Rows blue = readWith(rgb, channelBlue);
  Rows luma = readWith(rgb, channelLuma);
  EXPECT_EQ(app.image.readerReason, "LZW compression, colour read as its luma");
  ASSERT_TRUE(luma.complete && green.complete && blue.complete);
  EXPECT_EQ(green.lines[5][7], 255 - grey.lines[5][7]);
  for (std::size_t y = 0; y < luma.lines.size(); y += 37)
    for (std::size_t x = 0; x < luma.lines[y].size(); x += 13) {
      uint32_t r = red.lines[y][x], g = green.lines[y][x], b = blue.lines[y][x];
      EXPECT_EQ(luma.lines[y][x], (299 * r + 587 * g + 114 * b + 500) / 1000);
    }

  std::string plain = made(dir, "rgb-plain.tif", "convert " + fixtures::shellQuote(rgb) + " -compress none");
  Rows plainRed = readWith(plain, channelRed);
  EXPECT_EQ(app.image.readerReason, "colour read as its red channel");
  EXPECT_TRUE(plainRed.lines == grey.lines);
}

// Colour stored as other tools store it (16 bits, LZW, a plane per sample
// in strips of 7 rows, JPEG's YCbCr, a colour palette) is read by channel
// as the same pixels decoded by ImageMagick into a PPM give them; a Group 4
// page whose SubfileType says "page" is read as the same page without it.
TEST(LibtiffReader, ColourFormsReadByChannel) {
  fixtures::TempDir dir;
  const std::string scan = fixtures::shellQuote(sample("roots-grey8.tif"));
  const std::string base = made(dir, "base.ppm",
                                "convert " + scan + " -crop 160x120+40+30 +repage \\( +clone -negate \\) \\( +clone "
                                "-evaluate set 40% \\) -combine -strip");
  const std::string quoted = fixtures::shellQuote(base);
  const std::string rgb = made(dir, "rgb.tif", "pnmtotiff -truecolor " + quoted + " >");
  struct Form {
    const char* id;
    std::string command;
    const char* reason;  // with the channel's reading after it
  };
  const Form forms[] = {
      {"rgb-8", "cp " + fixtures::shellQuote(rgb), ""},
      {"rgb-16", "convert " + quoted + " -depth 16 -compress zip", "AdobeDeflate compression, "},
      {"lzw", "tiffcp -c lzw " + fixtures::shellQuote(rgb), "LZW compression, "},
      {"planes", "tiffcp -p separate -c lzw -r 7 " + fixtures::shellQuote(rgb),
       "LZW compression, a plane per colour sample, "},
      {"planes-plain", "tiffcp -p separate " + fixtures::shellQuote(rgb), "a plane per colour sample, "},
      {"jpeg-ycbcr", "convert " + quoted + " -compress jpeg -quality 92", "JPEG compression, "},
      {"palette", "convert " + quoted + " -colors 60 -type Palette -compress lzw", "LZW compression, a colour palette, "},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.id);
    const std::string path = made(dir, std::string(f.id) + ".tif", f.command);
    // ImageMagick's own decoding of the file, at its depth
    const std::string sixteen = std::string(f.id) == "rgb-16" ? " -depth 16" : " -depth 8";
    const std::string reference =
        made(dir, std::string(f.id) + ".ppm", "convert " + fixtures::shellQuote(path) + sixteen + " PPM:-  >");
    const std::vector<uint8_t> ppm = readBytes(reference);
    for (ColorChannel channel : {channelLuma, channelGreen}) {
      SCOPED_TRACE(channelName(channel));
      Rows got = readWith(path, channel);
      EXPECT_EQ(app.image.reader, readerLibtiff);
      EXPECT_EQ(app.image.readerReason, f.reason + colourReading(channel));
      EXPECT_TRUE(noticeLog().empty()) << noticeLog().front();
      ASSERT_TRUE(got.complete) << app.image.undecodable;
      EXPECT_TRUE(got.lines == linesOfPpm(ppm, channel));
    }
  }

  // YCbCr in old-style JPEG (a JPEG stream the directory points at), which
  // libtiff delivers subsampled: refused for that, not for being colour
  const std::string jpeg = made(dir, "ycbcr.jpg", "convert " + quoted + " -sampling-factor 2x2 -strip");
  const std::vector<uint8_t> stream = readBytes(jpeg);
  TiffBuilder old(false);
  old.put16(8);  // the three BitsPerSample
  old.put16(8);
  old.put16(8);
  const uint32_t at = old.here(), length = uint32_t(stream.size());
  old.bytes.insert(old.bytes.end(), stream.begin(), stream.end());
  if (old.here() % 2 != 0) old.bytes.push_back(0);
  old.directory({{256, 4, 1, old.longField(160)}, {257, 4, 1, old.longField(120)}, {258, 3, 3, old.longField(8)},
                 {259, 3, 1, old.shortField(6)}, {262, 3, 1, old.shortField(6)}, {273, 4, 1, old.longField(at)},
                 {277, 3, 1, old.shortField(3)}, {278, 4, 1, old.longField(120)}, {279, 4, 1, old.longField(length)},
                 {284, 3, 1, old.shortField(1)}, {513, 4, 1, old.longField(at)}, {514, 4, 1, old.longField(length)},
                 {530, 3, 2, old.shortField(2, 2)}});
  writeBytes(dir.file("old-jpeg.tif"), old.bytes);
  readWith(dir.file("old-jpeg.tif"), channelLuma);
  EXPECT_EQ(app.image.undecodable, "YCbCr in old-style JPEG compression, which libtiff does not convert to RGB");

  // a page of a document (SubfileType 2) in Group 4
  const std::string bilevel = fixtures::shellQuote(sample("roots-bilevel.tif"));
  const std::string page = made(dir, "page.tif", "tiffcp -c g4 " + bilevel);
  ASSERT_EQ(fixtures::run("tiffset -s 254 2 " + fixtures::shellQuote(page)), 0);
  Rows expected = readWith(sample("roots-bilevel.tif"));
  Rows got = readWith(page);
  EXPECT_EQ(app.image.reader, readerLibtiff);
  EXPECT_TRUE(app.image.undecodable.empty()) << app.image.undecodable;
  EXPECT_TRUE(got.complete);
  EXPECT_TRUE(got.lines == expected.lines);
}

// What libtiff cannot decode keeps the header reader's findings and names
// the reason; files the header reader reads keep its reading.
TEST(LibtiffReader, RefusalsAndTheOwnReading) {
  fixtures::TempDir dir;
  const std::string scan = fixtures::shellQuote(sample("roots-grey8.tif"));
  struct Refused {
    const char* id;
    const char* command;
    const char* reason;
  };
  const Refused refused[] = {
      {"float", "convert SCAN -define quantum:format=floating-point -depth 32 -compress lzw", "float samples"},
      {"colour-palette", "convert SCAN -fill red -draw 'rectangle 0,0 9,9' -type Palette -compress lzw",
       "a colour image (--channel luma, red, green or blue reads it as grey)"},
      {"big-colour", "tiffcp -8 RGB", "a colour image (--channel luma, red, green or blue reads it as grey)"},
  };
  std::string rgb = made(dir, "rgb.tif", "convert " + scan + " -type TrueColor -compress none");
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.id);
    std::string command = r.command;
    command.replace(command.find(command.find("SCAN") != std::string::npos ? "SCAN" : "RGB"),
                    command.find("SCAN") != std::string::npos ? 4 : 3,
                    command.find("SCAN") != std::string::npos ? scan : fixtures::shellQuote(rgb));
    chooseReader(made(dir, std::string(r.id) + ".tif", command));
    EXPECT_EQ(app.image.reader, readerOwn);
    EXPECT_TRUE(app.image.isTiff);
    EXPECT_EQ(app.image.undecodable, r.reason);
  }

  // a BigTIFF whose directory libtiff cannot read is a damaged TIFF, not "no TIFF"
  std::string big = made(dir, "big.tif", "tiffcp -8 " + scan);
  std::vector<uint8_t> head = readBytes(big);
  head.resize(40);
  writeBytes(big, head);
  chooseReader(big);
  EXPECT_TRUE(app.image.isTiff);
  EXPECT_FALSE(app.imageOk);
  EXPECT_EQ(noticeLog(), std::vector<std::string>{"1:1"});
  EXPECT_FALSE(libraryLines().empty());

  // the header reader's own files: its values and its notices
  for (const char* name : {"roots-grey8.tif", "roots-mm.tif", "roots-bilevel.tif"}) {
    chooseReader(sample(name));
    EXPECT_EQ(app.image.reader, readerOwn);
    EXPECT_TRUE(app.image.readerReason.empty());
  }
  chooseReader(fixture("grey8-nophoto.tif"));
  EXPECT_EQ(app.image.reader, readerOwn);
  EXPECT_EQ(noticeLog(), std::vector<std::string>{"5:262"});

  // compressed, but with a doubt libtiff's decoding does not settle: no
  // polarity given, or a secondary subfile; the header reader's findings stand
  const std::string grey = fixtures::shellQuote(fixture("grey8.tif"));
  const std::string noPhotometric = "tiffcp -c lzw " + fixtures::shellQuote(fixture("grey8-nophoto.tif"));
  std::string secondary = made(dir, "secondary.tif", "tiffcp -c lzw " + grey);
  ASSERT_EQ(fixtures::run("tiffset -s 254 1 " + fixtures::shellQuote(secondary)), 0);
  for (const std::string& path : {made(dir, "no-photometric.tif", noPhotometric), secondary}) {
    SCOPED_TRACE(path);
    chooseReader(path);
    EXPECT_EQ(app.image.reader, readerOwn);
    EXPECT_EQ(app.image.undecodable, "compressed");
    EXPECT_EQ(noticeLog().size(), 1u);
  }
}

// The byte counts of the strips (or tiles) of a file, as libtiff reads them.
std::vector<uint64_t> chunkByteCounts(const std::string& path, std::vector<uint64_t>* offsets) {
  std::vector<uint64_t> counts;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) return counts;
  bool tiled = TIFFIsTiled(tif);
  uint64_t *c = nullptr, *o = nullptr;
  TIFFGetField(tif, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &c);
  TIFFGetField(tif, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &o);
  uint32_t n = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  counts.assign(c, c + n);
  offsets->assign(o, o + n);
  TIFFClose(tif);
  return counts;
}

// Halves the byte count of strip or tile number chunk in a little-endian
// file as tiffcp writes it (classic or BigTIFF), so that its data ends early.
bool halveByteCount(std::vector<uint8_t>& bytes, std::size_t chunk) {
  auto get = [&](std::size_t at, int size) {
    uint64_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = v << 8 | bytes.at(at + i);
    return v;
  };
  auto put = [&](std::size_t at, int size, uint64_t v) {
    for (int i = 0; i < size; ++i) bytes.at(at + i) = uint8_t(v >> (8 * i));
  };
  const bool big = get(2, 2) == 43;
  const std::size_t directory = big ? get(8, 8) : get(4, 4);
  const int countSize = big ? 8 : 2, entrySize = big ? 20 : 12, fieldSize = big ? 8 : 4;
  const uint64_t entries = get(directory, countSize);
  for (uint64_t e = 0; e < entries; ++e) {
    std::size_t at = directory + countSize + e * entrySize;
    uint64_t tag = get(at, 2), type = get(at + 2, 2);
    if (tag != 279 && tag != 325) continue;
    const int valueSize = type == 3 ? 2 : type == 4 ? 4 : 8;
    const uint64_t count = get(at + 4, fieldSize);
    std::size_t values = count * valueSize <= uint64_t(fieldSize) ? at + 4 + fieldSize : get(at + 4 + fieldSize, fieldSize);
    std::size_t where = values + chunk * valueSize;
    put(where, valueSize, get(where, valueSize) / 2);
    return true;
  }
  return false;
}

// Cut strips (a byte count halved, so the data of a strip ends early) and
// corrupt codes end the rows with libtiff's reason; seeded, so that a
// failure can be replayed.
TEST(LibtiffReader, DamagedFilesEndWithAReason) {
  fixtures::TempDir dir;
  const std::string scan = fixtures::shellQuote(sample("roots-grey8.tif"));
  std::mt19937 random(11);
  int corruptFailures = 0, corruptCases = 0;
  for (const char* options : {"-c lzw", "-c zip", "-c packbits", "-c lzw -t -w 64 -l 64", "-c zip -8", "-c g4"}) {
    const bool bilevel = std::string(options) == "-c g4";
    std::string source = bilevel ? fixtures::shellQuote(sample("roots-bilevel.tif")) : scan;
    std::string good = made(dir, "good.tif", std::string("tiffcp ") + options + " " + source);
    std::vector<uint64_t> offsets;
    std::vector<uint64_t> counts = chunkByteCounts(good, &offsets);
    ASSERT_FALSE(counts.empty());
    for (int k = 0; k < 6; ++k) {
      SCOPED_TRACE(std::string(options) + " case " + std::to_string(k));
      std::size_t chunk = std::uniform_int_distribution<std::size_t>(0, counts.size() - 1)(random);
      std::string path = dir.file("damaged.tif");
      const bool cut = k < 2;
      if (cut) {
        std::vector<uint8_t> damaged = readBytes(good);
        ASSERT_TRUE(halveByteCount(damaged, chunk));
        writeBytes(path, damaged);
      } else {
        std::vector<uint8_t> damaged = readBytes(good);
        std::size_t start = offsets[chunk] + std::uniform_int_distribution<uint64_t>(0, counts[chunk] / 2)(random);
        for (std::size_t i = start; i < start + 24 && i < offsets[chunk] + counts[chunk]; ++i)
          damaged[i] = uint8_t(random());
        writeBytes(path, damaged);
      }
      chooseReader(path);
      ASSERT_EQ(app.image.reader, readerLibtiff);
      Rows rows = readAllRows();
      ASSERT_TRUE(rows.opened);
      if (cut) {
        EXPECT_FALSE(rows.complete);
      } else {
        ++corruptCases;
        if (!rows.complete) ++corruptFailures;
      }
      if (!rows.complete) {
        EXPECT_FALSE(libraryLines().empty());
      }
    }
  }
  // codes without a check may decode into other values without a word;
  // most corruptions are still caught
  EXPECT_GE(corruptFailures, corruptCases / 2);
}
