// filum-batch on PNG and JPEG files that are hostile or odd: headers that
// declare huge images are refused by their size within a 64 MiB data
// limit, before the libraries allocate a row; the libraries' messages come
// once, with the file's name; --info says what a file is.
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

struct Result {
  int status = -1;
  std::string out, err;
};

// filum-batch with the arguments in dir, its data segment limited to 64 MiB
// (unless it is built with a sanitizer, whose shadow memory the limit
// would count).
Result batch(const fixtures::TempDir& dir, const std::string& arguments) {
  const bool sanitized = run("ldd " + shellQuote(program) + " | grep -q 'libasan\\|libubsan'") == 0;
  const std::string limit = sanitized ? "" : "ulimit -d 65536 && ";
  Result r;
  r.status = run("cd " + shellQuote(dir.file("")) + " && " + limit + shellQuote(program) + " " + arguments + " > out 2> err");
  r.out = readFile(dir.file("out"));
  r.err = readFile(dir.file("err"));
  return r;
}

std::string matrix(const fixtures::TempDir& dir) {
  EXPECT_EQ(run("/usr/bin/python3 " FILUM_SOURCE_DIR "/tests/image/make-png-matrix.py " + shellQuote(dir.file(""))), 0);
  return dir.file("");
}

}  // namespace

// PNGs of 2^31 - 1 and 10^8 pixels a row (68 and 57 bytes) and a JPEG
// whose frame says 65000 x 65000 are too wide, not damaged or out of
// memory; a text chunk of 2 GB is skipped and the file refused as cut.
TEST(RasterFiles, HugeHeadersAreRefusedBySize) {
  fixtures::TempDir dir;
  matrix(dir);
  ASSERT_EQ(run("convert -size 16x8 gradient: -quality 90 " + shellQuote(dir.file("small.jpg"))), 0);
  std::string jpeg = readFile(dir.file("small.jpg"));
  const std::size_t sof = jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  jpeg[sof + 5] = jpeg[sof + 7] = char(0xFD);  // height and width 0xFDE8 = 65000
  jpeg[sof + 6] = jpeg[sof + 8] = char(0xE8);
  fixtures::writeFile(dir.file("huge.jpg"), jpeg);
  for (const char* file : {"huge-ihdr.png", "huge-rgba16.png", "huge.jpg"}) {
    SCOPED_TRACE(file);
    const Result r = batch(dir, std::string("--quiet --jobs 1 --settings /dev/null --lower 0 --upper 9 ") + file);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(std::string("filum-batch: ") + file + ": not analysed: too wide"), std::string::npos) << r.err;
  }
  const Result text = batch(dir, "--quiet --jobs 1 --settings /dev/null --lower 0 --upper 9 huge-text.png");
  EXPECT_EQ(text.status, 1);
  EXPECT_NE(text.err.find("huge-text.png: not analysed: its rows cannot be read (a PNG cut short before its rows"),
            std::string::npos)
      << text.err;
}

// Palettes with a transparency table, grey and coloured, 8 and 4 bits: read
// whole, where their rows once overran their buffer (a crash, or under
// AddressSanitizer a heap overflow in png_read_row).
TEST(RasterFiles, PalettesWithTransparencyAreRead) {
  fixtures::TempDir dir;
  matrix(dir);
  for (const char* file : {"grey-palette-8-trns.png", "grey-palette-4-trns-sbit.png", "palette-8-trns.png"}) {
    SCOPED_TRACE(file);
    const Result r = batch(dir, std::string("--quiet --jobs 1 --settings /dev/null --channel luma --lower 0 --upper 99 ") +
                                    "--dpi 300 --summary s.txt " + file);
    EXPECT_EQ(r.status, 0);
    // the colour palette's dark half is most of it: told, and nothing else
    if (std::string(file) == "palette-8-trns.png")
      EXPECT_EQ(r.err.rfind(std::string("filum-batch: ") + file + ": warning: the object covers 5", 0), 0u) << r.err;
    else
      EXPECT_EQ(r.err, "");
  }
}

// Every line on standard error names the file, and each is said once: the
// damage of a failed IDAT check, then the rows found.
TEST(RasterFiles, LibraryMessagesNameTheFileOnce) {
  fixtures::TempDir dir;
  matrix(dir);
  const Result r = batch(dir, "--quiet --jobs 1 --settings /dev/null --lower 0 --upper 99 --dpi 300 bad-idat-crc.png");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "filum-batch: bad-idat-crc.png: a damaged PNG: libpng: IDAT: CRC error\n"
            "filum-batch: bad-idat-crc.png: File Length Error! The header of image file bad-idat-crc.png gives a height "
            "of 3 lines, but only 2 lines were found.\n");
  const Result signature = batch(dir, "--quiet --jobs 1 --settings /dev/null --lower 0 --upper 99 bad-signature.png");
  EXPECT_EQ(signature.err, "filum-batch: bad-signature.png: not analysed: its rows cannot be read (a damaged PNG "
                           "(libpng: PNG file corrupted by ASCII conversion))\n");
}

// --info on a text file: no image; on an RGB JPEG: no TIFF, and what it holds.
TEST(RasterFiles, InfoSaysWhatTheFileIs) {
  fixtures::TempDir dir;
  fixtures::writeFile(dir.file("notes.txt"), "these are notes, not pixels\n");
  ASSERT_EQ(run("convert -size 16x8 gradient:red-blue -quality 90 " + shellQuote(dir.file("rgb.jpg"))), 0);
  const Result text = batch(dir, "--info notes.txt");
  EXPECT_EQ(text.status, 1);
  EXPECT_NE(text.out.find("isTiff=0\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("imageOk=0\n"), std::string::npos) << text.out;
  const Result jpeg = batch(dir, "--info rgb.jpg");
  EXPECT_NE(jpeg.out.find("isTiff=0\n"), std::string::npos) << jpeg.out;
  EXPECT_NE(jpeg.out.find("reader=libjpeg: JPEG, YCbCr, 3 samples of 8 bits\nundecodable=a colour image"),
            std::string::npos)
      << jpeg.out;
}
