// The line reader: pixels of files written by other tools compared with the
// PNM sources they were made from, the polarity rules of each depth, the
// padding values, strips, passes and short files.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/bitrows.h"
#include "image/imagepass.h"
#include "image/linereader.h"
#include "tests/support/fixtures.h"
#include "image_fixture.h"

using namespace imagetest;

namespace {

constexpr uint16_t untouched = 0xBEEF;

// Reads the header and starts a pass with fresh buffers, whatever the
// header says: the line reader's own cases (a damaged or cut file) are
// below the refusals of the opening path.
bool openImage(const std::string& path) {
  readHeader(path);
  int stopCode = -1;
  if (!allocateImageBuffers(currentImage(), &stopCode)) return false;
  return beginImagePass(currentImage());
}

// Slot 1 with every value marked untouched (nullptr when no buffers are allocated).
uint16_t* freshLine() {
  uint16_t* line = currentImage().lineWindow[1];
  if (line == nullptr) return nullptr;
  for (uint32_t k = 0; k < currentImage().image.width + lineBufferMargin; ++k) line[k] = untouched;
  return line;
}

// The expected value of pixel x (0-based) of row y from the source.
using Expected = uint16_t (*)(const Pnm& pnm, int x, int y);

uint16_t brightness(const Pnm& p, int x, int y) { return p.data[std::size_t(y) * p.width + x]; }
uint16_t darkness4(const Pnm& p, int x, int y) { return uint16_t(15 - p.data[std::size_t(y) * p.width + x]); }
uint16_t pbmBlack(const Pnm& p, int x, int y) {
  int rowBytes = (p.width + 7) / 8;
  return uint16_t(p.data[std::size_t(y) * rowBytes + x / 8] >> (7 - x % 8) & 1);
}

}  // namespace

TEST(LineReader, PixelsAgreeWithTheSources) {
  struct PixelCase {
    const char* file;
    const char* source;
    Expected expected;
  };
  const PixelCase cases[] = {
      {"grey8.tif", "grey.pgm", brightness},
      {"grey8-mm.tif", "grey.pgm", brightness},
      {"grey8-strips.tif", "grey.pgm", brightness},
      {"grey8-strips-mm.tif", "grey.pgm", brightness},
      {"grey8-norps.tif", "grey.pgm", brightness},
      {"small-2strips.tif", "small.pgm", brightness},
      {"small-2strips-mm.tif", "small.pgm", brightness},
      {"grey4.tif", "grey4.pgm", darkness4},
      {"bilevel-white.tif", "bilevel.pbm", pbmBlack},
      {"bilevel-black.tif", "bilevel.pbm", pbmBlack},
      {"bilevel-white-mm.tif", "bilevel.pbm", pbmBlack},
      {"bilevel-nobps.tif", "bilevel.pbm", pbmBlack},
  };
  for (const PixelCase& c : cases) {
    SCOPED_TRACE(c.file);
    Pnm pnm = readPnm(fixture(c.source));
    ASSERT_TRUE(openImage(fixture(c.file)));
    ASSERT_EQ(currentImage().image.width, uint32_t(pnm.width));
    for (int y = 0; y < pnm.height; ++y) {
      uint16_t* line = freshLine();
      ASSERT_TRUE(readImageLine(currentImage(), line)) << "row " << y + 1;
      EXPECT_EQ(line[0], untouched);
      for (int x = 0; x < pnm.width; ++x) ASSERT_EQ(line[x + 1], c.expected(pnm, x, y)) << "row " << y + 1 << " pixel " << x + 1;
    }
    closeImageFile(currentImage());
  }
}

TEST(LineReader, ValuesPastTheWidth) {
  // 10-pixel bilevel rows fill indices 1 to 16 from the padding bits (clear
  // in both files); 13-pixel 4-bit rows write one padding nibble; 8-bit rows
  // stop at the width.
  struct PastCase {
    const char* file;
    uint32_t lastWritten;
    uint16_t padding;
  };
  const PastCase cases[] = {
      {"bilevel-black.tif", 16, 1},  // positive: a clear bit is black
      {"bilevel-white.tif", 16, 0},
      {"grey4.tif", 14, 15},  // positive: the clear nibble is turned round to 15
      {"grey8.tif", 13, 0},
  };
  for (const PastCase& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(openImage(fixture(c.file)));
    uint16_t* line = freshLine();
    ASSERT_TRUE(readImageLine(currentImage(), line));
    for (uint32_t k = currentImage().image.width + 1; k <= c.lastWritten; ++k) EXPECT_EQ(line[k], c.padding) << k;
    for (uint32_t k = c.lastWritten + 1; k < currentImage().image.width + lineBufferMargin; ++k) EXPECT_EQ(line[k], untouched) << k;
    closeImageFile(currentImage());
  }
}

TEST(LineReader, PolarityByDepth) {
  struct PolarityCase {
    const char* id;
    unsigned bits, photometric;
    uint8_t byte;
    std::vector<uint16_t> values;  // from index 1
  };
  const PolarityCase cases[] = {
      {"1 bit negative 0x80", 1, 0, 0x80, {1, 0, 0, 0, 0, 0, 0, 0}},
      {"1 bit positive 0x80", 1, 1, 0x80, {0, 1, 1, 1, 1, 1, 1, 1}},
      {"1 bit photometric 2 acts positive", 1, 2, 0x80, {0, 1, 1, 1, 1, 1, 1, 1}},
      {"4 bits positive 0x1F", 4, 1, 0x1F, {14, 0}},
      {"4 bits negative 0x1F", 4, 0, 0x1F, {1, 15}},
      {"4 bits photometric 2 acts negative", 4, 2, 0x1F, {1, 15}},
      {"8 bits positive 0", 8, 1, 0, {0}},
      {"8 bits negative 0", 8, 0, 0, {255}},
      {"8 bits photometric 2 acts positive", 8, 2, 7, {7}},
      {"16 bits: consumed, not converted", 16, 1, 0x12, {untouched}},
  };
  for (const PolarityCase& c : cases) {
    SCOPED_TRACE(c.id);
    std::string path = scratchPath("polarity.raw");
    writeBytes(path, {c.byte, c.byte, 0x55, 0x55});
    currentImage().image = ImageInfo();
    app.imageFileName = currentImage().fileName = path;
    currentImage().image.width = c.bits == 16 ? 1 : uint32_t(c.values.size());
    currentImage().image.bitsPerSample = uint8_t(c.bits);
    currentImage().image.photometric = uint16_t(c.photometric);
    currentImage().image.bytesPerRow = c.bits == 16 ? 2 : 1;
    int stopCode;
    ASSERT_TRUE(allocateImageBuffers(currentImage(), &stopCode));
    ASSERT_TRUE(beginImagePass(currentImage()));
    uint16_t* line = freshLine();
    ASSERT_TRUE(readImageLine(currentImage(), line));
    for (std::size_t k = 0; k < c.values.size(); ++k) EXPECT_EQ(line[k + 1], c.values[k]) << k + 1;
    // the next row starts right after the consumed one
    ASSERT_TRUE(readImageLine(currentImage(), line));
    closeImageFile(currentImage());
  }
}

TEST(LineReader, StripsAreFollowedThroughTheTable) {
  // three strips of two 3-pixel rows, with junk between and out of order
  TiffBuilder b(false);
  std::vector<uint32_t> offsets;
  std::vector<uint8_t> junk(5, 0xEE);
  std::vector<std::vector<uint8_t>> strips = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {13, 14, 15, 16, 17, 18}};
  uint32_t at[3];
  for (int s : {2, 0, 1}) {
    b.bytes.insert(b.bytes.end(), junk.begin(), junk.end());
    at[s] = b.here();
    b.bytes.insert(b.bytes.end(), strips[s].begin(), strips[s].end());
  }
  if (b.here() % 2) b.bytes.push_back(0);
  uint32_t offsetArray = b.here();
  for (int s = 0; s < 3; ++s) b.put32(at[s]);
  auto sh = [&](uint16_t tag, uint32_t v) { return Entry{tag, 3, 1, b.shortField(v)}; };
  b.directory({sh(256, 3), sh(257, 6), sh(258, 8), sh(262, 1), {273, 4, 3, b.longField(offsetArray)}, sh(278, 2)});
  std::string path = scratchPath("scattered-strips.tif");
  writeBytes(path, b.bytes);

  ASSERT_TRUE(openImage(path));
  ASSERT_EQ(currentImage().image.stripTable.size(), 3u);
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(pass);
    if (pass == 2) {
      ASSERT_TRUE(beginImagePass(currentImage()));
    }
    for (int row = 0; row < 6; ++row) {
      uint16_t* line = freshLine();
      ASSERT_TRUE(readImageLine(currentImage(), line));
      for (int x = 0; x < 3; ++x) EXPECT_EQ(line[x + 1], 3 * row + x + 1) << "row " << row + 1;
    }
  }
  closeImageFile(currentImage());

  // a strip offset past the end of the file: notice 1, the row is not read
  currentImage().image.stripTable[1].offset = 100000;
  ASSERT_TRUE(beginImagePass(currentImage()));
  noticeLog().clear();
  app.noticeHook = recordNotice;
  uint16_t* line = freshLine();
  EXPECT_TRUE(readImageLine(currentImage(), line));
  EXPECT_TRUE(readImageLine(currentImage(), line));
  line = freshLine();
  EXPECT_FALSE(readImageLine(currentImage(), line));
  app.noticeHook = nullptr;
  EXPECT_EQ(line[1], untouched);
  EXPECT_EQ(noticeLog().size(), 1u);
  EXPECT_FALSE(currentImage().imageOk);
  closeImageFile(currentImage());
}

TEST(LineReader, ShortFileStopsAtTheLastWholeRow) {
  // the header promises 100 rows; the strip holds 30 (its StripByteCounts)
  // and the directory follows it: the rows stop at the strip's end, the
  // directory's bytes are no rows
  ASSERT_TRUE(openImage(fixture("grey8-tall.tif")));
  ASSERT_EQ(currentImage().image.stripBytes, 30u * 13);
  uint32_t whole = 30;
  ASSERT_GT((readBytes(fixture("grey8-tall.tif")).size() - 8) / 13, whole);
  uint32_t delivered = 0;
  uint16_t* line = freshLine();
  while (delivered < 100 && readImageLine(currentImage(), line)) ++delivered;
  EXPECT_EQ(delivered, whole);
  // the failed call left the buffer as the last good row had it
  std::vector<uint16_t> before(line, line + currentImage().image.width + lineBufferMargin);
  EXPECT_FALSE(readImageLine(currentImage(), line));
  EXPECT_EQ(std::vector<uint16_t>(line, line + currentImage().image.width + lineBufferMargin), before);
  closeImageFile(currentImage());
}

TEST(LineReader, CutInsideRowSeven) {
  // a 20-row image whose rows follow the header, cut inside row 7
  TiffBuilder b(false);
  auto sh = [&](uint16_t tag, uint32_t v) { return Entry{tag, 3, 1, b.shortField(v)}; };
  b.directory({sh(256, 4), sh(257, 20), sh(258, 8), sh(262, 1), {273, 4, 1, b.longField(0)}});
  uint32_t rows = b.here() + 0;
  b.bytes[b.bytes.size() - 4 - 12 + 8] = uint8_t(rows);  // StripOffsets value: the rows follow
  for (int k = 0; k < 4 * 6 + 3; ++k) b.bytes.push_back(uint8_t(k));
  std::string path = scratchPath("cut-row-7.tif");
  writeBytes(path, b.bytes);
  ASSERT_TRUE(openImage(path));
  ASSERT_EQ(currentImage().image.headerBytes, rows);
  uint16_t* line = freshLine();
  for (int row = 1; row <= 6; ++row) {
    ASSERT_TRUE(readImageLine(currentImage(), line)) << row;
    EXPECT_EQ(line[1], 4 * (row - 1));
  }
  EXPECT_FALSE(readImageLine(currentImage(), line));
  EXPECT_EQ(line[1], 20);
  closeImageFile(currentImage());
}

TEST(LineReader, PassThatCannotStart) {
  readHeader(fixture("grey8.tif"));
  int stopCode = 0;
  ASSERT_TRUE(allocateImageBuffers(currentImage(), &stopCode));  // its own, for this image's width
  app.imageFileName = currentImage().fileName = scratchPath("missing.tif");
  EXPECT_FALSE(beginImagePass(currentImage()));
  app.imageFileName = currentImage().fileName = fixture("grey8.tif");
  // rows past the end of the file are missing rows, not a file that cannot
  // be opened: the pass starts and finds none
  currentImage().image.headerBytes = 1 << 20;
  ASSERT_TRUE(beginImagePass(currentImage()));
  EXPECT_FALSE(readImageLine(currentImage(), freshLine()));
  closeImageFile(currentImage());
  releaseImageBuffers(currentImage());
}

TEST(LineReader, DamagedFilesAreReadSafely) {
  // Seeded damage to valid files: a few bytes anywhere replaced. Whatever
  // the header then says, reading it and a pass over its rows stay inside
  // the buffers (the sanitizer build checks that) and end.
  const char* files[] = {"grey8-strips-mm.tif", "small-2strips.tif", "bilevel-white.tif", "res-inch.tif", "grey4.tif"};
  uint32_t seed = 20240601;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  std::string path = scratchPath("damaged.tif");
  app.noticeHook = recordNotice;
  for (const char* file : files) {
    std::vector<uint8_t> original = readBytes(fixture(file));
    for (int round = 0; round < 200; ++round) {
      SCOPED_TRACE(std::string(file) + " round " + std::to_string(round));
      std::vector<uint8_t> bytes = original;
      int changes = 1 + int(next() % 4);
      for (int k = 0; k < changes; ++k) bytes[next() % bytes.size()] = uint8_t(next());
      writeBytes(path, bytes);
      currentImage().image = ImageInfo();
      app.imageFileName = currentImage().fileName = path;
      readTiffHeader(currentImage());
      ASSERT_LE(currentImage().image.stripTable.size(), 65536u);
      std::string reason;
      if (!currentImage().imageOk || !checkImageUsable(currentImage(), &reason)) continue;
      int stopCode;
      if (!allocateImageBuffers(currentImage(), &stopCode)) continue;
      if (beginImagePass(currentImage())) {
        uint32_t rows = 0;
        while (rows < currentImage().image.height && rows < 2000 && readImageLine(currentImage(), currentImage().lineWindow[1])) ++rows;
        closeImageFile(currentImage());
      }
      releaseImageBuffers(currentImage());
    }
  }
  app.noticeHook = nullptr;
}

// The digest taken during a pass equals sha256sum's of the whole file,
// however much of the file the pass read: the header before the first
// strip, the directory after the rows and everything past a short pass are
// hashed once each.
TEST(LineReader, DigestOfThePassIsTheFilesSha256) {
  struct DigestCase {
    const char* file;
    uint32_t rowsRead;  // rows the pass reads before the digest is finished; 0: all
  };
  const DigestCase cases[] = {
      {"grey8.tif", 0},        {"grey8-mm.tif", 0},   {"grey8-strips.tif", 0}, {"grey8-strips-mm.tif", 3},
      {"small-2strips.tif", 0}, {"small-2strips.tif", 1}, {"grey4.tif", 0},    {"bilevel-white.tif", 2},
      {"cut-rows.tif", 0},     {"grey8-tall.tif", 0},
  };
  app.noticeHook = recordNotice;
  for (const DigestCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " after " + std::to_string(c.rowsRead) + " rows");
    std::string path = fixture(c.file);
    std::string expected;
    {
      std::FILE* tool = popen(("sha256sum '" + path + "'").c_str(), "r");
      ASSERT_NE(tool, nullptr);
      char text[65] = {0};
      ASSERT_EQ(std::fread(text, 1, 64, tool), 64u);
      pclose(tool);
      expected = text;
    }
    requestImageDigest(currentImage(), true);
    ASSERT_TRUE(openImage(path));
    uint32_t rows = 0;
    while ((c.rowsRead == 0 || rows < c.rowsRead) && rows < currentImage().image.height && readImageLine(currentImage(), freshLine())) ++rows;
    std::string digest;
    uint64_t bytes = 0;
    EXPECT_TRUE(finishImageDigest(currentImage(), &digest, &bytes));
    EXPECT_EQ(digest, expected);
    EXPECT_EQ(bytes, std::filesystem::file_size(path));
    EXPECT_FALSE(finishImageDigest(currentImage(), &digest));  // once per pass
    closeImageFile(currentImage());
    releaseImageBuffers(currentImage());
    requestImageDigest(currentImage(), false);
  }
  // a file that grows while it is read: the digest and its byte count
  // describe the same bytes, those read
  fixtures::TempDir dir;
  const std::string grown = dir.file("grown.tif");
  std::filesystem::copy_file(fixture("grey8.tif"), grown);
  requestImageDigest(currentImage(), true);
  ASSERT_TRUE(openImage(grown));
  for (uint32_t rows = 0; rows < currentImage().image.height && readImageLine(currentImage(), freshLine()); ++rows) {
  }
  fixtures::writeFile(dir.file("tail"), std::string(1000, 'x'));
  ASSERT_EQ(fixtures::run("cat " + fixtures::shellQuote(dir.file("tail")) + " >> " + fixtures::shellQuote(grown)), 0);
  std::string digest;
  uint64_t bytes = 0;
  EXPECT_TRUE(finishImageDigest(currentImage(), &digest, &bytes));
  EXPECT_EQ(bytes, std::filesystem::file_size(grown));
  EXPECT_EQ(digest, digestOfFile(grown));
  closeImageFile(currentImage());
  releaseImageBuffers(currentImage());
  requestImageDigest(currentImage(), false);
  app.noticeHook = nullptr;
}

// Rows read straight into packed rows are the thresholded lines, packed:
// widths on either side of the 64-pixel words, grey and bilevel scans of
// both polarities (pnmtotiff writes them), thresholds that select nothing
// and an upper one beyond the 8-bit scale.
TEST(LineReader, PackedRowsAreTheThresholdedLines) {
  std::mt19937 random(7);
  int compared = 0;
  for (uint32_t width : {1u, 2u, 7u, 62u, 63u, 64u, 65u, 127u, 128u, 130u, 200u}) {
    std::vector<std::vector<int>> grey(5, std::vector<int>(width));
    std::vector<std::string> dots(5, std::string(width, '.'));
    for (int y = 0; y < 5; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        grey[y][x] = int(random() % 256);
        if (random() % 3 == 0) dots[y][x] = '#';
      }
    const std::string greyPath = scratchPath("grey.tif"), dotsPath = scratchPath("dots.tif");
    ASSERT_TRUE(fixtures::writeGreyTiff(greyPath, grey));
    ASSERT_TRUE(fixtures::writeBitmapTiff(dotsPath, dots));
    const std::string whitePath = scratchPath("dots-white.tif");
    ASSERT_EQ(0, fixtures::run("tiffcp -c none " + dotsPath + " " + whitePath + " && tiffset -s 262 0 " + whitePath));
    for (const std::string& path : {greyPath, dotsPath, whitePath}) {
      for (auto [lower, upper] : {std::pair{0, 140}, {100, 99}, {50, 300}, {256, 400}, {0, 0}}) {
        SCOPED_TRACE(path + " width " + std::to_string(width) + " thresholds " + std::to_string(lower) + " to " +
                     std::to_string(upper));
        // the lines as the reader converts them, thresholded and packed
        ASSERT_TRUE(openImage(path));
        std::vector<std::vector<uint64_t>> expected;
        for (int y = 0; y < 5; ++y) {
          uint16_t* line = freshLine();
          ASSERT_TRUE(readImageLine(currentImage(), line));
          if (currentImage().image.bitsPerSample > 1)
            for (uint32_t x = 1; x <= width; ++x) line[x] = uint16_t(lower <= line[x] && line[x] <= upper);
          expected.emplace_back(bitRowWords(width), ~uint64_t(0));
          packLine(line, width, expected.back().data());
        }
        closeImageFile(currentImage());
        ASSERT_TRUE(openImage(path));
        ASSERT_TRUE(binaryRowsDirect(currentImage().image));
        for (int y = 0; y < 5; ++y) {
          std::vector<uint64_t> row(bitRowWords(width), ~uint64_t(0));
          ASSERT_TRUE(readBinaryRow(currentImage(), row.data(), uint16_t(lower), uint16_t(upper)));
          ASSERT_EQ(row, expected[std::size_t(y)]) << "row " << y + 1;
          ++compared;
        }
        EXPECT_FALSE(readBinaryRow(currentImage(), std::vector<uint64_t>(bitRowWords(width)).data(), 0, 140));  // past the last row
        closeImageFile(currentImage());
      }
    }
  }
  EXPECT_EQ(compared, 11 * 3 * 5 * 5);
}

// A stored row shorter than the width (a row length declared below it):
// the pixels past the stored bytes are background, whatever the thresholds.
TEST(LineReader, PackedPixelsPastAShortRowAreBackground) {
  const std::string path = scratchPath("dark.tif");
  ASSERT_TRUE(fixtures::writeGreyTiff(path, std::vector<std::vector<int>>(3, std::vector<int>(70, 0))));
  ASSERT_TRUE(openImage(path));
  currentImage().image.bytesPerRow = 66;  // rows of 66 bytes: columns 67 to 70 have none
  std::vector<uint64_t> row(bitRowWords(70));
  ASSERT_TRUE(readBinaryRow(currentImage(), row.data(), 0, 255));
  for (uint32_t x = 1; x <= 70; ++x) EXPECT_EQ(bitAt(row.data(), x), x <= 66) << x;
  closeImageFile(currentImage());
}
