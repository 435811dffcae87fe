// The header reader on files written by ImageMagick, libtiff and netpbm
// (tests/fixtures/tiff/make-fixtures.sh), and on a few built here for
// layouts no tool writes on purpose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "image/tiffheader.h"
#include "image/imagepass.h"
#include "image_fixture.h"

using namespace imagetest;

namespace {

// The comma goes in only once the text is non-empty, so no notices gives "" and two give, say,
// "1:1,5:259". An empty notices column therefore demands that nothing was raised at all.
std::string joined(const std::vector<std::string>& items) {
  std::string s;
  for (const std::string& item : items) s += (s.empty() ? "" : ",") + item;
  return s;
}

// The rows below fill these fields by position, so a field added or moved here has to be added or
// moved in each row too. The adjacent numeric columns would often still compile after a swap.
struct HeaderCase {
  const char* file;
  bool isTiff, bigEndian;
  uint32_t width, height;
  unsigned bits, photometric, colorMode;
  uint32_t bytesPerRow, headerBytes;
  // The size of stripTable, not the number of strips in the file: an image whose StripOffsets
  // holds one value leaves the table empty, and headerBytes alone says where its rows start.
  std::size_t strips;
  const char* unit;
  double xResolution, yResolution;
  // 0 when the reader doubts nothing. A doubted tag does not make the image unusable: the rows
  // with 258, 259 or 322 here still expect imageOk.
  unsigned questionableTag;
  bool imageOk;
  const char* notices;  // "code:a" as raised
};

// Resolutions in inches come out per centimetre, so 300 per inch is expected as about 118.11 with
// the unit "cm".
constexpr double perInch300 = 300 / 2.54;

// bpr is width times bits times samples, rounded up to whole bytes: 13 pixels of 4 bits are 52
// bits, so 7 bytes; 13 of 2 bits are 26 bits, so 4; 13 RGB pixels take 39. A file not recognised
// as TIFF at its first word keeps imageOk and raises nothing, while a cut after that word gives
// "1:1" and clears imageOk.
const HeaderCase headerCases[] = {
    // file                 tiff big  w   h  bits ph cm  bpr hdr strips unit     x           y       q   ok  notices
    {"grey8.tif",            1, 0, 13, 30, 8, 1, 0, 13, 8, 0, "pixel", 1, 1, 0, 1, ""},
    {"grey8-mm.tif",         1, 1, 13, 30, 8, 1, 0, 13, 8, 0, "pixel", 1, 1, 0, 1, ""},
    {"grey8-strips.tif",     1, 0, 13, 30, 8, 1, 0, 13, 8, 3, "pixel", 1, 1, 0, 1, ""},
    {"grey8-strips-mm.tif",  1, 1, 13, 30, 8, 1, 0, 13, 8, 3, "pixel", 1, 1, 0, 1, ""},
    {"small-2strips.tif",    1, 0, 7, 5, 8, 1, 0, 7, 8, 2, "pixel", 1, 1, 0, 1, ""},
    {"small-2strips-mm.tif", 1, 1, 7, 5, 8, 1, 0, 7, 8, 2, "pixel", 1, 1, 0, 1, ""},
    {"grey8-norps.tif",      1, 0, 13, 30, 8, 1, 0, 13, 8, 3, "pixel", 1, 1, 0, 1, ""},
    {"grey4.tif",            1, 0, 13, 30, 4, 1, 0, 7, 8, 0, "pixel", 1, 1, 0, 1, ""},
    // no divisor for 16 bits: whole bytes, and the depth stays questionable
    {"grey16.tif",           1, 0, 13, 30, 16, 1, 0, 26, 8, 0, "pixel", 1, 1, 258, 1, "5:258"},
    // netpbm: ResolutionUnit inch without any resolution is pixels
    {"grey8-pnm.tif",        1, 0, 13, 30, 8, 1, 0, 13, 8, 0, "pixel", 1, 1, 0, 1, ""},
    {"res-inch.tif",         1, 0, 13, 30, 8, 1, 0, 13, 8, 0, "cm", perInch300, perInch300, 0, 1, ""},
    {"res-inch-mm.tif",      1, 1, 13, 30, 8, 1, 0, 13, 8, 0, "cm", perInch300, perInch300, 0, 1, ""},
    {"res-cm.tif",           1, 0, 13, 30, 8, 1, 0, 13, 8, 0, "cm", 100, 50, 0, 1, ""},
    {"res-zero.tif",         1, 0, 13, 30, 8, 1, 0, 13, 8, 0, "pixel", 1, 1, 0, 1, ""},
    {"res-nounit.tif",       1, 0, 13, 30, 8, 1, 0, 13, 8, 0, "pixel", 1, 1, 0, 1, ""},
    {"bilevel-white.tif",    1, 0, 10, 6, 1, 0, 0, 2, 8, 0, "pixel", 1, 1, 0, 1, ""},
    {"bilevel-black.tif",    1, 0, 10, 6, 1, 1, 0, 2, 8, 0, "pixel", 1, 1, 0, 1, ""},
    {"bilevel-white-mm.tif", 1, 1, 10, 6, 1, 0, 0, 2, 8, 0, "pixel", 1, 1, 0, 1, ""},
    // no BitsPerSample: the TIFF default of 1 bit, not questionable
    {"bilevel-nobps.tif",    1, 0, 10, 6, 1, 0, 0, 2, 8, 0, "pixel", 1, 1, 0, 1, ""},
    // no PhotometricInterpretation: row length from the directory, polarity to confirm
    {"grey8-nophoto.tif",    1, 0, 13, 30, 8, 1, 0, 13, 8, 0, "pixel", 1, 1, 262, 1, "5:262"},
    {"grey8-nooffsets.tif",  1, 0, 13, 30, 8, 1, 0, 13, 0, 0, "pixel", 1, 1, 273, 1, "5:273"},
    {"rgb.tif",              1, 0, 13, 30, 8, 1, 1, 39, 8, 0, "pixel", 1, 1, 0, 1, ""},
    {"palette.tif",          1, 0, 13, 30, 2, 3, 3, 4, 8, 0, "pixel", 1, 1, 262, 1, "5:262"},
    {"lzw.tif",              1, 0, 13, 30, 8, 1, 0, 13, 8, 0, "pixel", 1, 1, 259, 1, "5:259"},
    {"packbits.tif",         1, 0, 13, 30, 8, 1, 0, 13, 8, 0, "pixel", 1, 1, 259, 1, "5:259"},
    {"tiled.tif",            1, 0, 13, 30, 8, 1, 0, 13, 0, 0, "pixel", 1, 1, 322, 1, "5:322"},
    // the first directory only (ImageMagick marks it as one page of several)
    {"two-images.tif",       1, 0, 7, 5, 8, 1, 0, 7, 8, 0, "pixel", 1, 1, 254, 1, "5:254"},
    {"not-tiff.tif",         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "pixel", 1, 1, 0, 1, ""},
    // cut short at every stage
    {"cut-word.tif",         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "pixel", 1, 1, 0, 1, ""},
    {"cut-magic.tif",        0, 1, 0, 0, 0, 0, 0, 0, 0, 0, "pixel", 1, 1, 0, 0, "1:1"},
    {"cut-offset.tif",       1, 1, 0, 0, 0, 0, 0, 0, 0, 0, "pixel", 1, 1, 0, 0, "1:1"},
    {"cut-directory.tif",    1, 1, 13, 30, 8, 0, 0, 0, 0, 0, "pixel", 1, 1, 0, 0, "1:1"},
    {"cut-values.tif",       1, 1, 13, 30, 8, 1, 0, 13, 0, 0, "pixel", 1, 1, 0, 0, "1:1"},
    {"cut-rows.tif",         1, 1, 0, 0, 0, 0, 0, 0, 0, 0, "pixel", 1, 1, 0, 0, "1:1"},
};

// Compares the state the last readHeader left in currentImage() and the notice log, so it has to
// run before another file is read. The checks are EXPECT, so one wrong field does not hide the
// others of the same row.
void expectCase(const HeaderCase& c) {
  const ImageInfo& im = currentImage().image;
  EXPECT_EQ(im.isTiff, c.isTiff);
  EXPECT_EQ(im.bigEndian, c.bigEndian);
  EXPECT_EQ(im.width, c.width);
  EXPECT_EQ(im.height, c.height);
  EXPECT_EQ(im.bitsPerSample, c.bits);
  EXPECT_EQ(im.photometric, c.photometric);
  EXPECT_EQ(im.colorMode, c.colorMode);
  EXPECT_EQ(im.bytesPerRow, c.bytesPerRow);
  EXPECT_EQ(im.headerBytes, c.headerBytes);
  EXPECT_EQ(im.stripTable.size(), c.strips);
  EXPECT_EQ(im.resolutionUnit, c.unit);
  // The reader's value comes from a division, so it is compared within a tolerance instead of bit
  // for bit.
  EXPECT_NEAR(im.xResolution, c.xResolution, 1e-9);
  EXPECT_NEAR(im.yResolution, c.yResolution, 1e-9);
  EXPECT_EQ(im.questionableTag, c.questionableTag);
  EXPECT_EQ(currentImage().imageOk, c.imageOk);
  EXPECT_EQ(joined(noticeLog()), c.notices);
}

}  // namespace

TEST(TiffHeader, FilesWrittenByOtherTools) {
  for (const HeaderCase& c : headerCases) {
    SCOPED_TRACE(c.file);
    // photometric and bytesPerRow of a file cut before its
    // PhotometricInterpretation keep the values before the read
    currentImage().image = ImageInfo();
    readHeader(fixture(c.file));
    expectCase(c);
  }
}

// Each pair holds the same image in both byte orders, so a field that is not swapped, or swapped
// at the wrong width, shows up as a difference between the two tables.
TEST(TiffHeader, BigEndianGivesTheSameStripTable) {
  for (const char* pair : {"grey8-strips", "small-2strips"}) {
    SCOPED_TRACE(pair);
    readHeader(fixture(std::string(pair) + ".tif"));
    // A copy, since the next readHeader refills the same stripTable; a reference would compare the
    // second table with itself.
    std::vector<StripEntry> little = currentImage().image.stripTable;
    readHeader(fixture(std::string(pair) + "-mm.tif"));
    // ASSERT, because the loop below indexes both tables with one counter.
    ASSERT_EQ(currentImage().image.stripTable.size(), little.size());
    for (std::size_t k = 0; k < little.size(); ++k) {
      EXPECT_EQ(currentImage().image.stripTable[k].offset, little[k].offset);
      EXPECT_EQ(currentImage().image.stripTable[k].rowsPerStrip, little[k].rowsPerStrip);
      EXPECT_EQ(currentImage().image.stripTable[k].byteCount, little[k].byteCount);
      // rowsRead is no value of the file: it has to start at zero for every strip after a header
      // read.
      EXPECT_EQ(currentImage().image.stripTable[k].rowsRead, 0u);
    }
  }
}

// Checks the numbers themselves, where the test above only compares two reads with each other. In
// a 13 pixel wide grey image 10 rows take 130 bytes, hence offsets 8, 138 and 268. The 7x5 image
// has strips of 3 and 2 rows, 21 and 14 bytes, yet both entries keep RowsPerStrip 3.
TEST(TiffHeader, StripTableHoldsTheValues) {
  struct Strips {
    const char* file;
    std::vector<uint32_t> offsets, rows, byteCounts;
  };
  // small-2strips holds its two SHORT StripByteCounts inside the entry itself
  const Strips cases[] = {
      {"grey8-strips.tif", {8, 138, 268}, {10, 10, 10}, {130, 130, 130}},
      {"small-2strips-mm.tif", {8, 29}, {3, 3}, {21, 14}},
      // no RowsPerStrip: the TIFF default, every row in the first strip
      {"grey8-norps.tif", {8, 138, 268}, {UINT32_MAX, UINT32_MAX, UINT32_MAX}, {130, 130, 130}},
  };
  for (const Strips& c : cases) {
    SCOPED_TRACE(c.file);
    readHeader(fixture(c.file));
    ASSERT_EQ(currentImage().image.stripTable.size(), c.offsets.size());
    for (std::size_t k = 0; k < c.offsets.size(); ++k) {
      EXPECT_EQ(currentImage().image.stripTable[k].offset, c.offsets[k]);
      EXPECT_EQ(currentImage().image.stripTable[k].rowsPerStrip, c.rows[k]);
      EXPECT_EQ(currentImage().image.stripTable[k].byteCount, c.byteCounts[k]);
    }
    // With several strips, headerBytes is the offset of the first one.
    EXPECT_EQ(currentImage().image.headerBytes, c.offsets[0]);
  }
}

// Reads one file after another into the same ImageInfo, with no reset in this test between them,
// so a value that the second file does not supply would survive from the first.
TEST(TiffHeader, NothingIsLeftOverFromThePreviousImage) {
  readHeader(fixture("grey8-strips.tif"));
  // The reads below call readTiffHeader directly, so the hook is set by hand; grey8-nophoto.tif,
  // for one, raises a notice.
  app.noticeHook = recordNotice;
  // Without three entries in the table first, finding it empty after the next read would prove
  // nothing.
  ASSERT_EQ(currentImage().image.stripTable.size(), 3u);
  app.imageFileName = currentImage().fileName = fixture("small.tif");
  readTiffHeader(currentImage());
  EXPECT_TRUE(currentImage().image.stripTable.empty());

  // a 4-bit image first, then one without PhotometricInterpretation
  app.imageFileName = currentImage().fileName = fixture("grey4.tif");
  readTiffHeader(currentImage());
  // The 4-bit file has to leave 7 here, so that the 13 expected below can only come from the
  // second file's own 8 bits and 13 pixels.
  ASSERT_EQ(currentImage().image.bytesPerRow, 7u);
  app.imageFileName = currentImage().fileName = fixture("grey8-nophoto.tif");
  readTiffHeader(currentImage());
  app.noticeHook = nullptr;
  EXPECT_EQ(currentImage().image.bytesPerRow, 13u);
}

// An unopenable file ends like a data error, with notice "1:1" and imageOk false. That sets it
// apart from not-tiff.tif, which is no TIFF either but keeps imageOk.
TEST(TiffHeader, FileThatCannotBeOpened) {
  readHeader(scratchPath("no-such-file.tif"));
  EXPECT_FALSE(currentImage().imageOk);
  EXPECT_FALSE(currentImage().image.isTiff);
  EXPECT_EQ(joined(noticeLog()), "1:1");
}

// ---- layouts built here --------------------------------------------------------

namespace {

// TIFF's codes for the field types, of 1, 2, 4 and 8 bytes a value. Values of up to 4 bytes in
// total sit inside the entry; longer ones are found through an offset. That is why the cases with
// rationals or longer arrays write their data first and store its position with longField.
enum : uint16_t { tByte = 1, tShort = 3, tLong = 4, tRational = 5 };

// A minimal 8-bit grey directory of the given width and height (SHORT),
// rows at offset 8, with extra entries put in tag order by the caller.
struct Built {
  // Also names the scratch file, so it has to be usable as a file name.
  const char* id;
  bool bigEndian;
  // builds the file; returns nothing, writes into the builder
  void (*build)(TiffBuilder& b);
  // The expected results start here. Bit depth, photometric and the resolution values are not
  // compared for these cases, only the unit the resolution settles to.
  uint32_t width, height, bytesPerRow, headerBytes;
  std::size_t strips;
  const char* unit;
  unsigned questionableTag;
  bool imageOk;
  const char* notices;
};

// The builder is passed in because its byte order decides how the value is laid out in the four
// bytes of the field.
Entry shortEntry(const TiffBuilder& b, uint16_t tag, uint32_t value) { return {tag, tShort, 1, b.shortField(value)}; }
Entry longEntry(const TiffBuilder& b, uint16_t tag, uint32_t value) { return {tag, tLong, 1, b.longField(value)}; }

// The position of a case matters: ShortOffsetsInTheFieldGiveTheStrips picks its case by index, so
// new ones belong after the third. Unless a case writes data first, the directory starts at byte
// 8, right after the file header.
const Built builtCases[] = {
    {"odd-directory-offset", false,
     [](TiffBuilder& b) {
       b.bytes.resize(16, 0);  // a directory at 16, announced as 17
       // The expected values are those of the directory at 16, so the reader has to take the odd
       // offset 17 as the even one below it.
       b.directory({shortEntry(b, 256, 5), shortEntry(b, 257, 4), shortEntry(b, 258, 8), shortEntry(b, 262, 1),
                    longEntry(b, 273, 8)},
                   17);
     },
     5, 4, 5, 8, 0, "pixel", 0, true, ""},
    {"byte-width-big-endian", true,
     [](TiffBuilder& b) {
       // The field is given as raw bytes, since a BYTE is the first of the four in either byte
       // order. Read as a big-endian LONG, the same field would be 200 * 2^24 instead of 200.
       b.directory({{256, tByte, 1, {200, 0, 0, 0}}, shortEntry(b, 257, 4), shortEntry(b, 258, 8),
                    shortEntry(b, 262, 1), longEntry(b, 273, 8)});
     },
     200, 4, 200, 8, 0, "pixel", 0, true, ""},
    {"two-short-offsets-in-the-field-big-endian", true,
     [](TiffBuilder& b) {
       // Two SHORTs fill the four bytes of the field exactly, so both offsets stand in the entry
       // and none points elsewhere. Two rows of 5 pixels are 10 bytes, which puts the second strip
       // at 8 + 10 = 18.
       b.directory({shortEntry(b, 256, 5), shortEntry(b, 257, 4), shortEntry(b, 258, 8), shortEntry(b, 262, 1),
                    {273, tShort, 2, b.shortField(8, 18)}, shortEntry(b, 278, 2), {279, tShort, 2, b.shortField(10, 10)}});
     },
     5, 4, 5, 8, 2, "pixel", 0, true, ""},
    {"zero-denominator-settles-to-pixels", false,
     [](TiffBuilder& b) {
       // The position is taken before the values are appended. The first rational is 300/0, and
       // the second, 300/1, lies 8 bytes further on. One zero denominator is enough to give
       // "pixel", although ResolutionUnit says inch and the other value is sound.
       uint32_t rational = b.here();
       b.put32(300);
       b.put32(0);
       b.put32(300);
       b.put32(1);
       b.directory({shortEntry(b, 256, 5), shortEntry(b, 257, 4), shortEntry(b, 258, 8), shortEntry(b, 262, 1),
                    longEntry(b, 273, 8), {282, tRational, 1, b.longField(rational)},
                    {283, tRational, 1, b.longField(rational + 8)}, shortEntry(b, 296, 2)});
     },
     5, 4, 5, 8, 0, "pixel", 0, true, ""},
    {"strip-count-larger-than-the-file", false,
     [](TiffBuilder& b) {
       // 100000000 LONGs would need 400 MB, far more than the file holds. The read ends with a
       // data error and an empty table, while the width, height and row length from the earlier
       // entries stay.
       b.directory({shortEntry(b, 256, 5), shortEntry(b, 257, 4), shortEntry(b, 258, 8), shortEntry(b, 262, 1),
                    {273, tLong, 100000000, b.longField(8)}, shortEntry(b, 277, 1)});
     },
     5, 4, 5, 0, 0, "pixel", 0, false, "1:1"},
    {"more-strips-than-any-image-has-rows", false,
     [](TiffBuilder& b) {
       uint32_t offsets = b.here();
       // The 280000 bytes really are in the file, so running past the end cannot be the reason for
       // the refusal: only the count of 70000 can.
       b.bytes.resize(b.bytes.size() + 4 * 70000, 0);
       b.directory({shortEntry(b, 256, 5), shortEntry(b, 257, 4), shortEntry(b, 258, 8), shortEntry(b, 262, 1),
                    {273, tLong, 70000, b.longField(offsets)}});
     },
     5, 4, 5, 0, 0, "pixel", 0, false, "1:1"},
    {"values-past-the-end", true,
     [](TiffBuilder& b) {
       // Three LONGs from 0xFFFFFFF0 end at 0xFFFFFFFC, so the range lies far past the end without
       // wrapping in 32 bits. Taken as a signed 32-bit number, the offset would be -16.
       b.directory({shortEntry(b, 256, 5), shortEntry(b, 257, 4), shortEntry(b, 258, 8), shortEntry(b, 262, 1),
                    {273, tLong, 3, b.longField(0xFFFFFFF0u)}});
     },
     5, 4, 5, 0, 0, "pixel", 0, false, "1:1"},
    {"directory-past-the-end", false, [](TiffBuilder& b) { b.directory({}, 4000); }, 0, 0, 0, 0, 0, "pixel", 0, false,
     "1:1"},
    {"wide-and-high-in-32-bits", false,
     [](TiffBuilder& b) {
       // Cut to 16 bits these would be 4464 and 14464. Reading the header accepts both sizes and
       // leaves imageOk set; limits on size are a matter for checkImageUsable.
       b.directory({longEntry(b, 256, 70000), longEntry(b, 257, 80000), shortEntry(b, 258, 8), shortEntry(b, 262, 1),
                    longEntry(b, 273, 8)});
     },
     70000, 80000, 70000, 8, 0, "pixel", 0, true, ""},
    {"bilevel-1001-wide", false,
     [](TiffBuilder& b) {
       // 1001 bits are 125 bytes and one bit more, so a row takes 126 bytes.
       b.directory({shortEntry(b, 256, 1001), shortEntry(b, 257, 1), shortEntry(b, 258, 1), shortEntry(b, 262, 0),
                    longEntry(b, 273, 8)});
     },
     1001, 1, 126, 8, 0, "pixel", 0, true, ""},
    {"grey4-7-wide", false,
     [](TiffBuilder& b) {
       // 7 pixels of 4 bits are 28 bits, rounded up to 4 bytes.
       b.directory({shortEntry(b, 256, 7), shortEntry(b, 257, 1), shortEntry(b, 258, 4), shortEntry(b, 262, 1),
                    longEntry(b, 273, 8)});
     },
     7, 1, 4, 8, 0, "pixel", 0, true, ""},
    {"rgb-bits-count-3-not-questionable", false,
     [](TiffBuilder& b) {
       // Three SHORTs are 6 bytes and do not fit in the field, so the entry holds their offset. A
       // row is 5 pixels of 3 samples, 15 bytes.
       uint32_t bits = b.here();
       b.put16(8);
       b.put16(8);
       b.put16(8);
       b.directory({shortEntry(b, 256, 5), shortEntry(b, 257, 1), {258, tShort, 3, b.longField(bits)},
                    shortEntry(b, 262, 2), longEntry(b, 273, 8), shortEntry(b, 277, 3)});
     },
     5, 1, 15, 8, 0, "pixel", 0, true, ""},
    {"compression-as-rational", false,
     [](TiffBuilder& b) {
       // Offset 8 is the start of the directory itself, so the eight bytes of the rational exist
       // and no data error comes up. The unexpected type alone makes the tag questionable.
       b.directory({shortEntry(b, 256, 5), shortEntry(b, 257, 1), shortEntry(b, 258, 8),
                    {259, tRational, 1, b.longField(8)}, shortEntry(b, 262, 1), longEntry(b, 273, 8)});
     },
     5, 1, 5, 8, 0, "pixel", 259, true, "5:259"},
    {"last-questionable-tag-wins", false,
     [](TiffBuilder& b) {
       // Both 259 and 284 are questionable here, but notice 5 is raised once, after the loop, with
       // the tag recorded last.
       b.directory({shortEntry(b, 256, 5), shortEntry(b, 257, 1), shortEntry(b, 258, 8), shortEntry(b, 259, 5),
                    shortEntry(b, 262, 1), longEntry(b, 273, 8), shortEntry(b, 284, 2)});
     },
     5, 1, 5, 8, 0, "pixel", 284, true, "5:284"},
    // a SHORT is its first word: the second word of the field is padding
    {"bits-with-a-second-word", false,
     [](TiffBuilder& b) {
       // Taken as one little-endian 32-bit number, the field would be 8 + 65536 = 65544 bits.
       b.directory({shortEntry(b, 256, 5), shortEntry(b, 257, 1), {258, tShort, 1, b.shortField(8, 1)},
                    shortEntry(b, 262, 1), longEntry(b, 273, 8)});
     },
     5, 1, 5, 8, 0, "pixel", 0, true, ""},
    // a data error before an entry ends the read at once: no notice 5
    {"cut-before-the-last-entry", false,
     [](TiffBuilder& b) {
       b.directory({shortEntry(b, 256, 5), shortEntry(b, 257, 1), shortEntry(b, 258, 8), shortEntry(b, 259, 5),
                    shortEntry(b, 262, 1), longEntry(b, 273, 8), shortEntry(b, 277, 1)});
       // Header, entry count and five whole entries are kept, then 5 of the 12 bytes of the sixth,
       // StripOffsets. A seventh entry is still due, so the loop stops early. headerBytes stays 0,
       // but the 259 found in the fourth entry remains recorded.
       b.bytes.resize(8 + 2 + 12 * 5 + 5);
     },
     5, 1, 5, 0, 0, "pixel", 259, false, "1:1"},
    // a data error in the last entry: the loop has ended, so notice 5 follows
    {"cut-inside-the-last-entry", false,
     [](TiffBuilder& b) {
       b.directory({shortEntry(b, 256, 5), shortEntry(b, 257, 1), shortEntry(b, 258, 8), shortEntry(b, 259, 5),
                    shortEntry(b, 262, 1), longEntry(b, 273, 8)});
       // The same 75 bytes as in the case above, but the directory announces six entries, so the
       // cut falls in the last one.
       b.bytes.resize(8 + 2 + 12 * 5 + 5);
     },
     5, 1, 5, 0, 0, "pixel", 259, false, "1:1,5:259"},
    {"values-of-the-last-entry-past-the-end", true,
     [](TiffBuilder& b) {
       // Here the entry is whole and only its value, at 4000, is missing. StripOffsets came before
       // it, so headerBytes is already 8.
       b.directory({shortEntry(b, 256, 5), shortEntry(b, 257, 1), shortEntry(b, 258, 8), shortEntry(b, 259, 5),
                    shortEntry(b, 262, 1), longEntry(b, 273, 8), {282, tRational, 1, b.longField(4000)}});
     },
     5, 1, 5, 8, 0, "pixel", 259, false, "1:1,5:259"},
    // hostile directories: each finding of the reader has its case
    {"short-with-padding-is-a-short", true,
     [](TiffBuilder& b) {
       // The padding is not zero, so a reader that took the whole field as one number would get 13
       // * 65536 + 0xBEEF for the width.
       b.directory({{256, tShort, 1, b.shortField(13, 0xBEEF)}, {257, tShort, 1, b.shortField(4, 0x0101)},
                    shortEntry(b, 258, 8), shortEntry(b, 262, 1), longEntry(b, 273, 8)});
     },
     13, 4, 13, 8, 0, "pixel", 0, true, ""},
    {"photometric-before-bits", false,
     [](TiffBuilder& b) {
       // The row length has to wait for the bit depth: 13 pixels of 1 bit are 2 bytes, and at the
       // photometric entry neither width nor depth has been read.
       b.directory({shortEntry(b, 262, 0), shortEntry(b, 256, 13), shortEntry(b, 257, 4), shortEntry(b, 258, 1),
                    longEntry(b, 273, 8)});
     },
     13, 4, 2, 8, 0, "pixel", 0, true, ""},
    {"a-repeated-tag-counts-once", false,
     [](TiffBuilder& b) {
       // The first BitsPerSample stands: 5 pixels of 8 bits give 5 bytes a row, where the second
       // value would give 1. The repeat itself marks the tag as questionable.
       b.directory({shortEntry(b, 256, 5), shortEntry(b, 257, 4), shortEntry(b, 258, 8), shortEntry(b, 258, 1),
                    shortEntry(b, 262, 1), longEntry(b, 273, 8)});
     },
     5, 4, 5, 8, 0, "pixel", 258, true, "5:258"},
    {"fill-order-2-is-questionable", false,
     [](TiffBuilder& b) {
       b.directory({shortEntry(b, 256, 5), shortEntry(b, 257, 4), shortEntry(b, 258, 1), shortEntry(b, 262, 0),
                    shortEntry(b, 266, 2), longEntry(b, 273, 8)});
     },
     5, 4, 1, 8, 0, "pixel", 266, true, "5:266"},
    // a resolution array of 65535 values is one value
    {"resolution-array-reads-one-value", false,
     [](TiffBuilder& b) {
       // 65535 rationals would take 524280 bytes, but only one is written, so a reader that
       // fetched the whole array would fail with a data error. Both resolution entries point at
       // the same 8 bytes.
       uint32_t rational = b.here();
       b.put32(300);
       b.put32(1);
       b.directory({shortEntry(b, 256, 5), shortEntry(b, 257, 4), shortEntry(b, 258, 8), shortEntry(b, 262, 1),
                    longEntry(b, 273, 8), {282, tRational, 65535, b.longField(rational)},
                    {283, tRational, 65535, b.longField(rational)}, shortEntry(b, 296, 3)});
     },
     5, 4, 5, 8, 0, "cm", 0, true, ""},
};

}  // namespace

// Every case gets its own builder in its own byte order, is written to disk and goes through the
// same readHeader as the fixture files.
TEST(TiffHeader, LayoutsBuiltByHand) {
  for (const Built& c : builtCases) {
    SCOPED_TRACE(c.id);
    TiffBuilder b(c.bigEndian);
    c.build(b);
    std::string path = scratchPath(std::string(c.id) + ".tif");
    writeBytes(path, b.bytes);
    readHeader(path);
    EXPECT_EQ(currentImage().image.width, c.width);
    EXPECT_EQ(currentImage().image.height, c.height);
    EXPECT_EQ(currentImage().image.bytesPerRow, c.bytesPerRow);
    EXPECT_EQ(currentImage().image.headerBytes, c.headerBytes);
    EXPECT_EQ(currentImage().image.stripTable.size(), c.strips);
    EXPECT_EQ(currentImage().image.resolutionUnit, c.unit);
    EXPECT_EQ(currentImage().image.questionableTag, c.questionableTag);
    EXPECT_EQ(currentImage().imageOk, c.imageOk);
    EXPECT_EQ(joined(noticeLog()), c.notices);
  }
}

TEST(TiffHeader, ShortOffsetsInTheFieldGiveTheStrips) {
  TiffBuilder b(true);
  // Index 2 is the case with two SHORT offsets in the field. The table above checks only how many
  // strips it gives; this test checks their values.
  builtCases[2].build(b);
  std::string path = scratchPath("short-offsets.tif");
  writeBytes(path, b.bytes);
  readHeader(path);
  ASSERT_EQ(currentImage().image.stripTable.size(), 2u);
  EXPECT_EQ(currentImage().image.stripTable[0].offset, 8u);
  EXPECT_EQ(currentImage().image.stripTable[1].offset, 18u);
  EXPECT_EQ(currentImage().image.stripTable[1].rowsPerStrip, 2u);
  EXPECT_EQ(currentImage().image.stripTable[1].byteCount, 10u);
}

// ---- the caller's refusals ----------------------------------------------------------

TEST(TiffHeader, Refusals) {
  // Designated initialisers have to follow the order of these members. isTiff and colorMode have
  // defaults, so a row names them only where it differs from a black-and-white TIFF.
  struct Refusal {
    const char* id;
    bool isTiff = true;
    uint8_t colorMode = colorBW;
    uint32_t width, height;
    bool usable;
    const char* reason;
    const char* notices;
  };
  // The widest usable image is 32759 and the highest 65535; one more is refused. All the checks
  // run, each with its own notice, but reason keeps the first finding: "rgb" for the image that is
  // also too wide and too high. Notice 9 carries the width, hence "9:0" and "9:10" for the two
  // empty images.
  const Refusal cases[] = {
      {.id = "grey", .width = 32759, .height = 65535, .usable = true, .reason = "", .notices = ""},
      {.id = "rgb", .colorMode = colorRGB, .width = 100, .height = 100, .usable = false, .reason = "rgb",
       .notices = "5:262"},
      {.id = "palette is not refused", .colorMode = colorPalette, .width = 100, .height = 100, .usable = true,
       .reason = "", .notices = ""},
      {.id = "too wide", .width = 32760, .height = 100, .usable = false, .reason = "width", .notices = "6:32760"},
      {.id = "too high", .width = 100, .height = 65536, .usable = false, .reason = "height", .notices = "8:65536"},
      {.id = "every refusal is noticed", .colorMode = colorRGB, .width = 40000, .height = 70000, .usable = false,
       .reason = "rgb", .notices = "5:262,6:40000,8:70000"},
      {.id = "no width", .width = 0, .height = 10, .usable = false, .reason = "empty", .notices = "9:0"},
      {.id = "no height", .width = 10, .height = 0, .usable = false, .reason = "empty", .notices = "9:10"},
      // a file that is no TIFF is described by the user afterwards
      {.id = "not a TIFF", .isTiff = false, .width = 0, .height = 0, .usable = true, .reason = "", .notices = ""},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.id);
    currentImage().image = ImageInfo();
    currentImage().image.isTiff = c.isTiff;
    currentImage().image.colorMode = c.colorMode;
    currentImage().image.width = c.width;
    currentImage().image.height = c.height;
    // imageOk lies outside ImageInfo, so the fresh ImageInfo above does not reset it, and a
    // refusal in the row before would leave it false.
    currentImage().imageOk = true;
    noticeLog().clear();
    app.noticeHook = recordNotice;
    // A text that no row expects: for a usable image the check has to set the reason to "" itself,
    // not leave it untouched.
    std::string reason = "unset";
    EXPECT_EQ(checkImageUsable(currentImage(), &reason), c.usable);
    app.noticeHook = nullptr;
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(currentImage().imageOk, c.usable);
    EXPECT_EQ(joined(noticeLog()), c.notices);
    // The refusal of RGB also records tag 262 in the image, matching its notice "5:262". Reading
    // the header alone does not: rgb.tif above expects questionableTag 0.
    if (c.colorMode == colorRGB) {
      EXPECT_EQ(currentImage().image.questionableTag, 262u);
    }
  }
}

// ---- hostile directories ----------------------------------------------------------

namespace {

// What the reader made of a file, in one line.
std::string headerSummary() {
  // The test below compares this text whole, and its start by length, so a change of wording or
  // order here has to be carried over there. yResolution is not part of it.
  const ImageInfo& im = currentImage().image;
  std::string s = std::to_string(im.width) + "x" + std::to_string(im.height) + " bits " +
                  std::to_string(im.bitsPerSample) + " ph " + std::to_string(im.photometric) + " bpr " +
                  std::to_string(im.bytesPerRow) + " hdr " + std::to_string(im.headerBytes) + " unit " +
                  im.resolutionUnit + " x " + std::to_string(im.xResolution) + " q " +
                  std::to_string(im.questionableTag) + " ok " + std::to_string(currentImage().imageOk) + " strips";
  for (const StripEntry& strip : im.stripTable)
    s += " " + std::to_string(strip.offset) + "/" + std::to_string(strip.rowsPerStrip) + "/" +
         std::to_string(strip.byteCount);
  return s;
}

}  // namespace

// Writers break the ascending order of tags and libtiff accepts it: the
// sizes that depend on several tags come out the same in any order.
TEST(TiffHeader, TagsInAnyOrderGiveTheSameImage) {
  for (bool big : {false, true}) {
    // Appends the two strip offsets and the rational before the directory and returns the entries
    // in ascending order. Each builder needs its own call, as the entries hold positions and byte
    // order of that builder. A row of 7 pixels at 4 bits is 4 bytes, so strips of 3 and 2 rows
    // hold 12 and 8 bytes.
    auto entriesOf = [big](TiffBuilder& b) {
      uint32_t offsets = b.here();
      b.put32(8);
      b.put32(29);
      uint32_t rational = b.here();
      b.put32(300);
      b.put32(1);
      return std::vector<Entry>{shortEntry(b, 256, 7), shortEntry(b, 257, 5), shortEntry(b, 258, 4),
                                shortEntry(b, 262, 0), {273, tLong, 2, b.longField(offsets)},
                                shortEntry(b, 277, 1), shortEntry(b, 278, 3), {279, tShort, 2, b.shortField(12, 8)},
                                {282, tRational, 1, b.longField(rational)},
                                {283, tRational, 1, b.longField(rational)}, shortEntry(b, 296, 2)};
    };
    TiffBuilder ascending(big);
    ascending.directory(entriesOf(ascending));
    std::string path = scratchPath("ascending.tif");
    writeBytes(path, ascending.bytes);
    readHeader(path);
    const std::string expected = headerSummary();
    // The ascending file is checked against fixed values first; otherwise all orders could agree
    // on the same wrong result. The compared start is exactly 27 characters long.
    EXPECT_EQ(expected.substr(0, 27), "7x5 bits 4 ph 0 bpr 4 hdr 8");
    EXPECT_NE(expected.find("strips 8/3/12 29/3/8"), std::string::npos) << expected;

    // Fixed seeds, one for each byte order, so a failing round comes back on the next run with the
    // same standard library.
    std::mt19937 random(big ? 11 : 10);
    for (int round = 0; round < 40; ++round) {
      TiffBuilder b(big);
      std::vector<Entry> entries = entriesOf(b);
      // Only the entries change places; the data they point to was written before them and stays
      // where it is.
      std::shuffle(entries.begin(), entries.end(), random);
      b.directory(entries);
      std::string shuffled = scratchPath("shuffled.tif");
      writeBytes(shuffled, b.bytes);
      readHeader(shuffled);
      // Printed when the comparison fails, since the shuffled file is overwritten by the next
      // round and the tag order is what is needed to rebuild it.
      std::string order;
      for (const Entry& e : entries) order += std::to_string(e.tag) + " ";
      EXPECT_EQ(headerSummary(), expected) << (big ? "MM " : "II ") << order;
    }
  }
}

