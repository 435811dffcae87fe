// The binary TIFF writer: the header byte for byte, the packing of rows,
// and whole files read back by libtiff's tiffinfo and tiffdump, by
// ImageMagick and by the line reader.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

#include "core/bitrows.h"
#include "image/linereader.h"
#include "image/tiffwriter.h"
#include "image_fixture.h"

using namespace imagetest;

namespace {

uint32_t u16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t u32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

bool haveTool(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Runs a shell command; its standard output and error, and whether it exited 0.
bool run(const std::string& command, std::string* output) {
  std::string out = scratchPath("tool-output.txt");
  int status = std::system((command + " >" + out + " 2>&1").c_str());
  std::vector<uint8_t> bytes = readBytes(out);
  output->assign(bytes.begin(), bytes.end());
  return status == 0;
}

// Writes a whole binary image through the writer, as the analysis does.
void writeImage(const std::string& path, uint32_t width, const std::vector<std::vector<uint16_t>>& rows,
                double xResolution, double yResolution, const char* unit) {
  app.image = ImageInfo();
  app.image.width = width;
  app.image.height = uint32_t(rows.size());
  app.image.xResolution = xResolution;
  app.image.yResolution = yResolution;
  app.image.resolutionUnit = unit;
  writeTiffHeader(path);
  std::FILE* tiff = std::fopen(path.c_str(), "ab");
  ASSERT_NE(tiff, nullptr);
  for (const std::vector<uint16_t>& row : rows) {
    std::vector<uint16_t> line(width + lineBufferMargin, 0);
    for (uint32_t x = 0; x < width; ++x) line[x + 1] = row[x];
    line[width + 1] = 1;  // a margin value is never packed
    std::vector<uint64_t> packed(bitRowWords(width));
    packLine(line.data(), width, packed.data());
    writeTiffBits(tiff, packed.data());
  }
  std::fclose(tiff);
}

// A pattern with objects of several labels, so that any value but 0 counts.
std::vector<std::vector<uint16_t>> pattern(uint32_t width, uint32_t height) {
  std::vector<std::vector<uint16_t>> rows(height, std::vector<uint16_t>(width, 0));
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      if ((x * 7 + y * 3) % 5 < 2 || x == width - 1) rows[y][x] = uint16_t(1 + (x + y) % 4);
  return rows;
}

}  // namespace

TEST(TiffWriter, HeaderByteForByte) {
  uint8_t header[186];
  buildTiffHeader(header, 1001, 3, 118.110236, 47.244094, true);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(header), 2), "II");
  EXPECT_EQ(u16(header + 2), 42u);
  EXPECT_EQ(u32(header + 4), 24u);
  EXPECT_EQ(u32(header + 8), 11811u);  // x 100, rounded
  EXPECT_EQ(u32(header + 12), 100u);
  EXPECT_EQ(u32(header + 16), 4724u);
  EXPECT_EQ(u32(header + 20), 100u);
  EXPECT_EQ(u16(header + 24), 13u);
  struct Field {
    uint16_t tag, type;
    uint32_t count, value;
  };
  const Field expected[13] = {
      {254, 4, 1, 0},   {256, 3, 1, 1001}, {257, 3, 1, 3},   {258, 3, 1, 1},  {259, 3, 1, 1},
      {262, 3, 1, 0},   {273, 3, 1, 186},  {277, 3, 1, 1},   {278, 3, 1, 3},  {279, 4, 1, 126 * 3},
      {282, 5, 1, 8},   {283, 5, 1, 16},   {296, 3, 1, 3},
  };
  for (int k = 0; k < 13; ++k) {
    SCOPED_TRACE(expected[k].tag);
    const uint8_t* e = header + 26 + 12 * k;
    EXPECT_EQ(u16(e), expected[k].tag);
    EXPECT_EQ(u16(e + 2), expected[k].type);
    EXPECT_EQ(u32(e + 4), expected[k].count);
    // a SHORT sits in the first two bytes of the field, the other two 0
    EXPECT_EQ(u32(e + 8), expected[k].value);
  }
  EXPECT_EQ(u32(header + 182), 0u);

  // an image in pixels: 100/100, no absolute unit
  buildTiffHeader(header, 8, 2, 1.0, 1.0, false);
  EXPECT_EQ(u32(header + 8), 100u);
  EXPECT_EQ(u32(header + 16), 100u);
  EXPECT_EQ(u16(header + 26 + 12 * 12 + 8), 1u);
  EXPECT_EQ(u32(header + 26 + 12 * 9 + 8), 2u);
}

TEST(TiffWriter, RowsArePackedMostSignificantBitFirst) {
  struct PackCase {
    const char* id;
    uint32_t width;
    std::vector<uint16_t> pixels;  // from pixel 1; the rest 0
    std::vector<uint8_t> bytes;
  };
  const PackCase cases[] = {
      {"objects at 1 and 8", 8, {1, 0, 0, 0, 0, 0, 0, 1}, {129}},
      {"any label is an object", 8, {3, 5, 0, 0, 0, 0, 0, 0}, {0xC0}},
      {"padding bits are 0", 3, {1, 1, 1}, {0xE0}},
  };
  for (const PackCase& c : cases) {
    SCOPED_TRACE(c.id);
    std::vector<uint16_t> row(c.width, 0);
    for (std::size_t k = 0; k < c.pixels.size(); ++k) row[k] = c.pixels[k];
    std::string path = scratchPath("pack.tif");
    writeImage(path, c.width, {row}, 1, 1, "pixel");
    std::vector<uint8_t> file = readBytes(path);
    ASSERT_EQ(file.size(), 186 + c.bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 186, file.end()), c.bytes);
  }

  // 1001 pixels: 126 bytes, pixel 1001 alone in the last byte's top bit
  std::vector<uint16_t> row(1001, 0);
  row[1000] = 1;
  std::string path = scratchPath("pack-1001.tif");
  writeImage(path, 1001, {row, row}, 1, 1, "pixel");
  std::vector<uint8_t> file = readBytes(path);
  ASSERT_EQ(file.size(), 186u + 2 * 126);
  EXPECT_EQ(file[186 + 125], 0x80);
  EXPECT_EQ(file[186 + 124], 0x00);
  EXPECT_EQ(u32(file.data() + 26 + 12 * 9 + 8), 2u * 126);
}

TEST(TiffWriter, OtherReadersSeeTheSamePixels) {
  if (!haveTool("tiffinfo") || !haveTool("tiffdump") || !haveTool("convert"))
    GTEST_SKIP() << "needs libtiff-tools and imagemagick";
  const uint32_t width = 21, height = 9;
  std::vector<std::vector<uint16_t>> rows = pattern(width, height);
  std::string path = scratchPath("binary.tif");
  writeImage(path, width, rows, 118.110236, 118.110236, "cm");

  std::string output;
  EXPECT_TRUE(run("tiffinfo " + path, &output)) << output;
  EXPECT_EQ(output.find("Warning"), std::string::npos) << output;
  EXPECT_NE(output.find("Image Width: 21 Image Length: 9"), std::string::npos) << output;
  EXPECT_NE(output.find("Resolution: 118.11, 118.11 pixels/cm"), std::string::npos) << output;
  EXPECT_NE(output.find("Photometric Interpretation: min-is-white"), std::string::npos) << output;
  EXPECT_TRUE(run("tiffdump " + path, &output)) << output;
  EXPECT_NE(output.find("StripByteCounts (279) LONG (4) 1<27>"), std::string::npos) << output;

  // ImageMagick's PBM: 1 is black, as an object pixel is here
  std::string pbm = scratchPath("binary.pbm");
  ASSERT_TRUE(run("convert " + path + " " + pbm, &output)) << output;
  Pnm image = readPnm(pbm);
  ASSERT_EQ(image.width, int(width));
  ASSERT_EQ(image.height, int(height));
  int rowBytes = (width + 7) / 8;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      EXPECT_EQ(image.data[y * rowBytes + x / 8] >> (7 - x % 8) & 1, rows[y][x] != 0 ? 1 : 0) << x << "," << y;
}

TEST(TiffWriter, LineReaderReadsItBack) {
  const uint32_t width = 19, height = 5;
  std::vector<std::vector<uint16_t>> rows = pattern(width, height);
  std::string path = scratchPath("readback.tif");
  writeImage(path, width, rows, 40.0, 20.0, "cm");
  readHeader(path);
  EXPECT_EQ(app.imageOk, true);
  EXPECT_EQ(app.image.questionableTag, 0u);
  EXPECT_EQ(app.image.resolutionUnit, "cm");
  EXPECT_DOUBLE_EQ(app.image.xResolution, 40.0);
  EXPECT_DOUBLE_EQ(app.image.yResolution, 20.0);
  int stopCode;
  ASSERT_TRUE(allocateImageBuffers(&stopCode));
  ASSERT_TRUE(beginImagePass());
  for (uint32_t y = 0; y < height; ++y) {
    ASSERT_TRUE(readImageLine(app.lineWindow[1]));
    for (uint32_t x = 0; x < width; ++x) EXPECT_EQ(app.lineWindow[1][x + 1], rows[y][x] != 0 ? 1 : 0);
  }
  EXPECT_FALSE(readImageLine(app.lineWindow[1]));
  closeImageFile();
}

// The writer says why it failed; the analysis decides what a failure ends.
TEST(TiffWriter, FailuresGiveTheSystemsReason) {
  app.image = ImageInfo();
  app.image.width = 8;
  app.image.height = 1;
  EXPECT_EQ(writeTiffHeader(scratchPath("no-such-directory/out.tif")), ENOENT);
  EXPECT_EQ(writeTiffHeader("/dev/full"), ENOSPC);
  std::vector<uint64_t> row(bitRowWords(8), 0);
  EXPECT_EQ(writeTiffBits(nullptr, row.data()), EIO);  // no file open for the rows
}

// A file opened for rows is a new one: a name that exists, as a file or as a
// link (even one to nowhere), is refused untouched, so that two runs never
// write one file and no link takes the rows elsewhere. The interactive
// program's file, made empty by its dialog, is written over.
TEST(TiffWriter, RowsGoToANewFileOnly) {
  app.image = ImageInfo();
  app.image.width = 8;
  app.image.height = 1;
  const std::string taken = scratchPath("taken.tif"), link = scratchPath("link.tif"), target = scratchPath("target.tif");
  writeBytes(taken, {1, 2, 3});
  std::remove(link.c_str());
  std::remove(target.c_str());
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  for (const std::string& name : {taken, link}) {
    SCOPED_TRACE(name);
    std::FILE* file = nullptr;
    EXPECT_EQ(openTiffForRows(name, &file), EEXIST);
    EXPECT_EQ(file, nullptr);
  }
  EXPECT_EQ(readBytes(taken), std::vector<uint8_t>({1, 2, 3}));
  EXPECT_FALSE(std::filesystem::exists(target));
  std::FILE* file = nullptr;
  ASSERT_EQ(openTiffForRows(taken, &file, tiffReplacing), 0);
  EXPECT_EQ(closeTiffRows(&file, 0), 0);
  EXPECT_EQ(readBytes(taken).size(), 186u);
  std::remove(taken.c_str());
  std::remove(link.c_str());
}
