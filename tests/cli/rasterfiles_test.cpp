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

// A 16 x 8 JPEG written by ImageMagick, to be damaged, and where its
// baseline frame header (SOF0) starts.
void smallJpeg(const fixtures::TempDir& dir, std::string* jpeg, std::size_t* sof) {
  ASSERT_EQ(run("convert -size 16x8 gradient: -quality 90 " + shellQuote(dir.file("small.jpg"))), 0);
  *jpeg = readFile(dir.file("small.jpg"));
  *sof = jpeg->find("\xFF\xC0");
  ASSERT_NE(*sof, std::string::npos);
}

}  // namespace

// PNGs of 2^31 - 1 and 10^8 pixels a row (68 and 57 bytes) and a JPEG
// whose frame says 65000 x 65000 are too wide, not damaged or out of
// memory; a text chunk of 2 GB is skipped and the file refused as cut.
TEST(RasterFiles, HugeHeadersAreRefusedBySize) {
  fixtures::TempDir dir;
  matrix(dir);
  std::string jpeg;
  std::size_t sof = 0;
  ASSERT_NO_FATAL_FAILURE(smallJpeg(dir, &jpeg, &sof));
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
// damage of a failed IDAT check, then the rows found; libjpeg's failure as
// it starts to decompress (a component's quantisation table never
// defined), and nothing after it.
TEST(RasterFiles, LibraryMessagesNameTheFileOnce) {
  fixtures::TempDir dir;
  matrix(dir);
  std::string jpeg;
  std::size_t sof = 0;
  ASSERT_NO_FATAL_FAILURE(smallJpeg(dir, &jpeg, &sof));
  jpeg[sof + 12] = 3;  // the first component's table: 3, of the file's 0 alone
  fixtures::writeFile(dir.file("no-table.jpg"), jpeg);
  const Result table = batch(dir, "--quiet --jobs 1 --settings /dev/null --lower 0 --upper 99 --dpi 300 no-table.jpg");
  EXPECT_EQ(table.status, 1);
  EXPECT_EQ(table.err, "filum-batch: no-table.jpg: a damaged JPEG: libjpeg: Quantization table 0x03 was not defined\n");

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

// Headers and chunks that claim gigabytes or come by the thousand
// (tests/cli/make-hostile-rasters.py), each run within the 64 MiB data
// limit: skipped chunks leave the image read, claims that end the file
// before the rows and frames of sizes or processes that cannot be read
// are refused with their reason and the file's name, never out of memory.
TEST(RasterFiles, HostileHeadersAndChunksStayWithinTheDataLimit) {
  fixtures::TempDir dir;
  ASSERT_EQ(run("/usr/bin/python3 " FILUM_SOURCE_DIR "/tests/cli/make-hostile-rasters.py " + shellQuote(dir.file(""))),
            0);
  struct Case {
    std::string file;
    int status;
    std::string said;  // after "filum-batch: FILE: "; "" for nothing refused
  };
  std::vector<Case> cases;
  const std::string cut = "not analysed: its rows cannot be read (a PNG cut short before its rows (libpng: Read Error))";
  for (const char* kind : {"iCCP", "zTXt", "iTXt", "tEXt", "sPLT", "pCAL", "sCAL", "eXIf", "prVt"}) {
    cases.push_back({std::string("claim-") + kind + ".png", 1, cut});
    cases.push_back({std::string("claim-") + kind + "-after-idat.png", 0, ""});
  }
  for (const char* file : {"bomb-iCCP.png", "bomb-zTXt.png", "bomb-iTXt.png", "many-tEXt.png", "many-sPLT.png",
                           "many-prVt.png", "many-idat.png", "many-com.jpg", "many-app.jpg", "many-dqt.jpg",
                           "many-dht.jpg", "many-fill.jpg"})
    cases.push_back({file, 0, ""});
  const std::string unreadable = "not analysed: its rows cannot be read (";
  const std::string progressive = "a progressive JPEG, which is decoded whole (save it as a baseline JPEG))";
  const std::string interlaced = "an interlaced PNG, which is decoded whole (save it without interlacing))";
  const Case refused[] = {
      {"huge-ihdr-wide.png", 1, "not analysed: too wide"},
      {"huge-ihdr-high.png", 1, "not analysed: too high"},
      {"huge-ihdr-rgba16.png", 1, "not analysed: too wide"},
      {"huge-ihdr-interlaced.png", 1, unreadable + interlaced},
      {"max-interlaced.png", 1, unreadable + interlaced},
      {"max-rgba16.png", 1, "a damaged PNG: libpng: Not enough image data"},
      {"sof-65535.jpg", 1, "not analysed: too wide"},
      {"sof-wide.jpg", 1, "not analysed: too wide"},
      {"sof-tall.jpg", 1, unreadable + "a JPEG of more than 65500 lines, which libjpeg cannot decode)"},
      {"sof-progressive.jpg", 1, unreadable + progressive},
      {"sof-arithmetic-progressive.jpg", 1, unreadable + progressive},
      {"sof-lossless.jpg", 1, unreadable + "a lossless or hierarchical JPEG, which this libjpeg cannot decode)"},
      {"sof-12bit.jpg", 1, unreadable + "a 12-bit JPEG, which this libjpeg cannot decode)"},
  };
  cases.insert(cases.end(), std::begin(refused), std::end(refused));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Result r = batch(dir, "--quiet --jobs 1 --settings /dev/null --channel luma --lower 0 --upper 99 " + c.file);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.said.empty())
      EXPECT_EQ(r.err.find("not analysed"), std::string::npos) << r.err;
    else
      EXPECT_NE(r.err.find("filum-batch: " + c.file + ": " + c.said), std::string::npos) << r.err;
  }
}
