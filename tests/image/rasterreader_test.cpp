// The PNG and JPEG path: every PNG colour type and depth, with and without
// tRNS and sBIT, gives the pixels netpbm's pngtopam decodes from the same
// image without those chunks; damaged, cut, oversized and odd files are
// refused or warned about with their reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/names.h"
#include "image/libtiffreader.h"
#include "image/linereader.h"
#include "image/readerchoice.h"
#include "image/tiffheader.h"
#include "image_fixture.h"
#include "tests/support/fixtures.h"

using namespace imagetest;

namespace {

using Lines = std::vector<std::vector<uint16_t>>;

struct Rows {
  Lines lines;
  bool complete = false;
};

// The header through the reader choice, then every row the line reader
// delivers, with the libraries' lines recorded.
Rows readWith(const std::string& path, ColorChannel channel = channelNone) {
  chooseReader(path, channel);  // its hook records the rows' lines too
  Rows rows;
  int stopCode = 0;
  if (app.image.undecodable.empty() && app.image.width <= maxImageWidth && allocateImageBuffers(&stopCode)) {
    if (beginImagePass()) {
      uint16_t* line = app.lineWindow[1];
      uint32_t r = 0;
      for (; r < app.image.height && readImageLine(line); ++r)
        rows.lines.emplace_back(line + 1, line + 1 + app.image.width);
      rows.complete = r == app.image.height;
      closeImageFile();
    }
    releaseImageBuffers();
  }
  setLibtiffMessageHook(nullptr);
  return rows;
}

// What pngtopam makes of a PNG (P4, P5 or P6), as the line reader delivers
// it: grey of fewer than 8 bits scaled to 0..255, colour by channel.
Lines decodedByNetpbm(const std::string& png, ColorChannel channel) {
  const std::string pnm = png + ".pnm";
  EXPECT_EQ(fixtures::run("pngtopam " + fixtures::shellQuote(png) + " > " + fixtures::shellQuote(pnm) + " 2>/dev/null"),
            0);
  const Netpbm decoded = readNetpbm(readBytes(pnm));
  Lines lines(decoded.height);
  for (uint32_t y = 0; y < decoded.height; ++y)
    for (uint32_t x = 0; x < decoded.width; ++x) {
      const uint32_t* p = &decoded.samples[(std::size_t(y) * decoded.width + x) * decoded.channels];
      uint32_t v = decoded.channels == 3 ? channelValue(channel, p[0], p[1], p[2]) : p[0];
      if (decoded.bitmap) v = v ? 0 : 255;
      else if (decoded.channels == 1 && decoded.top < 255) v = v * 255 / decoded.top;
      lines[y].push_back(uint16_t(v));
    }
  return lines;
}

std::string matrixDir() {
  const std::string dir = scratchPath("png");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  EXPECT_EQ(fixtures::run("/usr/bin/python3 " FILUM_SOURCE_DIR "/tests/image/make-png-matrix.py " +
                          fixtures::shellQuote(dir)),
            0);
  return dir + "/";
}

bool contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace

// Each file against the same image without tRNS and sBIT, decoded by
// pngtopam: a palette with a transparency table is read as its colours
// (it once wrote a fourth sample a pixel past the row), an alpha channel
// is left out, sBIT changes nothing. Colour is read as its luma.
TEST(RasterReader, EveryPngFormGivesThePixelsNetpbmDecodes) {
  const std::string dir = matrixDir();
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    const bool matrix = name.starts_with("grey") || name.starts_with("rgb") || name.starts_with("palette");
    if (!matrix || !name.ends_with(".png")) continue;
    SCOPED_TRACE(name);
    ++files;
    std::string plain = name;
    for (const char* chunk : {"-trns", "-sbit"})
      if (std::size_t at = plain.find(chunk); at != std::string::npos) plain.erase(at, 5);
    const bool colour = name.starts_with("rgb") || name.starts_with("palette");
    const Rows got = readWith(dir + name, colour ? channelLuma : channelNone);
    EXPECT_EQ(app.image.reader, readerRaster);
    EXPECT_TRUE(app.image.undecodable.empty()) << app.image.undecodable;
    EXPECT_TRUE(libraryLines().empty()) << libraryLines().front();
    ASSERT_TRUE(got.complete);
    EXPECT_EQ(app.image.bitsPerSample, name.find("-16") != std::string::npos ? 16 : 8);
    EXPECT_TRUE(got.lines == decodedByNetpbm(dir + plain, channelLuma));
  }
  EXPECT_EQ(files, 68);
}

// Files that are damaged, cut, too large or odd: the reason, never rows
// made up. A palette shorter than its indices fails at the first index
// past it; a failed IDAT check is damage, not a cut; the 2^31 - 1 pixels
// wide header is only described (too wide), and a text chunk that says it
// is 2 GB is skipped, not allocated.
TEST(RasterReader, HostilePngsAreRefusedWithTheirReason) {
  const std::string dir = matrixDir();

  Rows rows = readWith(dir + "short-palette.png");
  EXPECT_FALSE(rows.complete);
  EXPECT_EQ(libraryLines(), std::vector<std::string>{"error: a damaged PNG: palette index 15 at pixel 1 of row 1, "
                                                     "past the palette's 4 entries"});

  rows = readWith(dir + "bad-idat-crc.png");
  EXPECT_FALSE(rows.complete);
  EXPECT_EQ(libraryLines(), std::vector<std::string>{"error: a damaged PNG: libpng: IDAT: CRC error"});

  readWith(dir + "bad-signature.png");
  EXPECT_TRUE(app.image.isTiff);
  EXPECT_EQ(app.image.undecodable, "a damaged PNG (libpng: PNG file corrupted by ASCII conversion)");

  for (const char* huge : {"huge-ihdr.png", "huge-rgba16.png"}) {
    SCOPED_TRACE(huge);
    readWith(dir + huge);
    EXPECT_TRUE(app.image.undecodable.empty()) << app.image.undecodable;
    EXPECT_GT(app.image.width, maxImageWidth);
    std::string reason;
    EXPECT_FALSE(checkImageUsable(&reason));
    EXPECT_EQ(reason, "width");
  }

  readWith(dir + "huge-text.png");
  EXPECT_EQ(app.image.undecodable, "a PNG cut short before its rows (libpng: Read Error)");
  EXPECT_TRUE(contains(libraryLines(), "warning: libpng warning: tEXt: chunk data is too large"));
}

// A 12-bit JPEG (its SOF says 12) is named as such; bytes between the
// header's markers are skipped with a warning and the rows read; a byte
// that breaks the scan is damage, said once, not a file cut short.
TEST(RasterReader, JpegsWithOddBytes) {
  const std::string dir = scratchPath("");
  const std::string good = dir + "good.jpg";
  ASSERT_EQ(fixtures::run("convert " + fixtures::shellQuote(std::string(FILUM_SOURCE_DIR "/samples/roots-grey8.tif")) +
                          " -crop 64x48+40+40 +repage -strip -quality 90 " + fixtures::shellQuote(good)),
            0);
  const std::vector<uint8_t> bytes = readBytes(good);
  const Rows expected = readWith(good);
  ASSERT_TRUE(expected.complete);
  std::size_t sof = 0, sos = 0;
  for (std::size_t k = 0; k + 1 < bytes.size(); ++k) {
    if (bytes[k] == 0xFF && bytes[k + 1] == 0xC0 && sof == 0) sof = k;
    if (bytes[k] == 0xFF && bytes[k + 1] == 0xDA && sos == 0) sos = k;
  }
  ASSERT_TRUE(sof > 0 && sos > sof);

  std::vector<uint8_t> twelve = bytes;
  twelve[sof + 1] = 0xC1;  // extended sequential
  twelve[sof + 4] = 12;    // the sample precision
  writeBytes(dir + "twelve.jpg", twelve);
  readWith(dir + "twelve.jpg");
  EXPECT_EQ(app.image.undecodable, "a 12-bit JPEG, which this libjpeg cannot decode");

  std::vector<uint8_t> junk = bytes;
  junk.insert(junk.begin() + long(sos), {0x00, 0x01, 0x02});
  writeBytes(dir + "junk.jpg", junk);
  Rows rows = readWith(dir + "junk.jpg");
  EXPECT_TRUE(rows.complete);
  EXPECT_TRUE(rows.lines == expected.lines);
  EXPECT_EQ(libraryLines(),
            std::vector<std::string>{"warning: libjpeg warning: Corrupt JPEG data: 3 extraneous bytes before marker 0xda"});

  std::vector<uint8_t> broken = bytes;
  broken[sos + 40] = 0xFF;  // a marker where the scan's data should be
  writeBytes(dir + "broken.jpg", broken);
  rows = readWith(dir + "broken.jpg");
  EXPECT_FALSE(rows.complete);
  ASSERT_EQ(libraryLines().size(), 1u);
  EXPECT_TRUE(libraryLines()[0].starts_with("error: a damaged JPEG: libjpeg: Corrupt JPEG data")) << libraryLines()[0];
}
