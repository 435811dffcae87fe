// Hostile files through filum-batch: each case is a generated file (or a
// thing that is no file) with its expected outcome. Every run has a
// generous watchdog (coreutils timeout, 60 s): the cases finish in well
// under a second, and one that hangs fails instead of holding the suite.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/image/image_fixture.h"
#include "tests/support/fixtures.h"

using fixtures::readFile;
using fixtures::shellQuote;
using imagetest::Entry;
using imagetest::TiffBuilder;

namespace {

// FILUM_BINARY_DIR has to be a string literal macro, since it is joined to the path by literal
// concatenation at compile time.
const std::string program = FILUM_BINARY_DIR "/bin/filum-batch";
constexpr int watchdogStatus = 124;  // timeout's status when the limit was reached

// Field type codes as TIFF numbers them; a value takes 2, 4 and 8 bytes respectively, which the
// array sizes in the cases below rely on.
enum : uint16_t { tShort = 3, tLong = 4, tRational = 5 };

Entry shortOf(const TiffBuilder& b, uint16_t tag, uint32_t value) { return {tag, tShort, 1, b.shortField(value)}; }
Entry longOf(const TiffBuilder& b, uint16_t tag, uint32_t value) { return {tag, tLong, 1, b.longField(value)}; }

// An 8-bit grey image of width x height at offset 8, a vertical line of
// object pixels (value 0) in column 2 on white (255), the directory after it.
uint32_t greyRows(TiffBuilder& b, uint32_t width, uint32_t height) {
  // Taken before any pixel is appended, so the result is the offset of the first row, ready for
  // use as a strip offset.
  const uint32_t at = b.here();
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) b.bytes.push_back(x == 1 ? 0 : 255);
  return at;
}

// The entries are in ascending tag order, as TIFF requires, and describe one strip holding the
// whole image. Cases patch them by index, so the order here is a contract: 0 is the width, 2
// BitsPerSample, 3 PhotometricInterpretation, 5 SamplesPerPixel and 7 StripByteCounts. Inserting
// an entry would make those cases alter the wrong tag.
std::vector<Entry> greyEntries(const TiffBuilder& b, uint32_t width, uint32_t height, uint32_t rows) {
  return {shortOf(b, 256, width), shortOf(b, 257, height), shortOf(b, 258, 8), shortOf(b, 262, 1),
          longOf(b, 273, rows),   shortOf(b, 277, 1),      shortOf(b, 278, height), longOf(b, 279, width * height)};
}

// One row of the table. The make function runs only inside the test loop, once the case's own
// directory exists, so nothing is written while the table is initialised.
struct Hostile {
  const char* id;
  // writes the case into dir; returns the arguments after the program
  std::function<std::string(const fixtures::TempDir& dir)> make;
  int status;             // expected exit status
  const char* says;       // expected in standard error ('' : nothing in particular)
  const char* prints;     // expected in standard output ('' : nothing in particular)
};

// Writes the bytes as they stand, so the directory must already have been added. The path comes
// back shell-quoted because the test pastes it into a command line.
std::string written(const fixtures::TempDir& dir, const std::string& name, const TiffBuilder& b) {
  imagetest::writeBytes(dir.file(name), b.bytes);
  return shellQuote(dir.file(name));
}

const Hostile cases[] = {
    {"a resolution array spanning the file, repeated 20000 times",
     [](const fixtures::TempDir& dir) {
       TiffBuilder b(false);
       const uint32_t rows = greyRows(b, 512, 1040);  // 532 KB, more than 65535 rationals
       std::vector<Entry> entries = greyEntries(b, 512, 1040, rows);
       // Every entry points at the same 65535 * 8 = 524280 bytes of pixel data, which fit inside
       // the 532480 bytes of rows. Loading each array in full would mean reading about 10 GB from
       // a file of under 1 MB.
       for (int k = 0; k < 20000; ++k) entries.push_back({282, tRational, 65535, b.longField(rows)});
       b.directory(entries);
       return written(dir, "resolutions.tif", b);
     },
     0, "tag 282", "Number of objects =    1"},
    {"65536 strip offsets, repeated 3000 times",
     [](const fixtures::TempDir& dir) {
       TiffBuilder b(false);
       const uint32_t rows = greyRows(b, 512, 600);
       std::vector<Entry> entries = greyEntries(b, 512, 600, rows);
       // 65536 is one more than a 16-bit count can hold. At 4 bytes each the offsets take 262144
       // bytes, within the 307200 bytes of rows, and 3000 repeats would add up to about 786 MB if
       // each were loaded.
       for (int k = 0; k < 3000; ++k) entries.push_back({273, tLong, 65536, b.longField(8)});
       b.directory(entries);
       return written(dir, "offsets.tif", b);
     },
     0, "tag 273", ""},
    {"PhotometricInterpretation before BitsPerSample and the width",
     [](const fixtures::TempDir& dir) {
       TiffBuilder b(true);
       const uint32_t rows = greyRows(b, 6, 9);
       std::vector<Entry> entries = greyEntries(b, 6, 9, rows);
       // The two swaps turn 256, 257, 258, 262 into 262, 257, 256, 258. The expected area is the
       // line of one pixel in each of 9 rows.
       std::swap(entries[0], entries[3]);
       std::swap(entries[2], entries[3]);
       b.directory(entries);
       return written(dir, "photometric-first.tif", b);
     },
     0, "", "  Area        =        9 pixels"},
    {"RowsPerStrip before StripOffsets in two strips",
     [](const fixtures::TempDir& dir) {
       TiffBuilder b(false);
       const uint32_t rows = greyRows(b, 6, 9);
       const uint32_t offsets = b.here();
       // Two LONG offsets need 8 bytes and do not fit an entry's 4-byte value field, so they are
       // stored here and the entry points to them. The second strip starts after 5 rows of 6
       // bytes.
       b.put32(rows);
       b.put32(rows + 6 * 5);
       // Nine rows at 5 a strip give strips of 5 and 4 rows, hence 30 and 24 bytes; as SHORTs both
       // counts fit in the entry itself.
       b.directory({shortOf(b, 256, 6), shortOf(b, 257, 9), shortOf(b, 278, 5), shortOf(b, 258, 8),
                    shortOf(b, 262, 1), {273, tLong, 2, b.longField(offsets)}, {279, tShort, 2, b.shortField(30, 24)}});
       return written(dir, "rows-first.tif", b);
     },
     0, "", "  Area        =        9 pixels"},
    {"a SHORT width with padding in its field",
     [](const fixtures::TempDir& dir) {
       TiffBuilder b(false);
       const uint32_t rows = greyRows(b, 6, 9);
       std::vector<Entry> entries = greyEntries(b, 6, 9, rows);
       // The second half of the value field is not part of a single SHORT. Reading all four bytes
       // as the width would not give 6.
       entries[0] = {256, tShort, 1, b.shortField(6, 0xBEEF)};
       b.directory(entries);
       return written(dir, "padding.tif", b);
     },
     0, "", "  width       =       6"},
    {"a strip shorter than its rows, the directory after it",
     [](const fixtures::TempDir& dir) {
       TiffBuilder b(false);
       const uint32_t rows = greyRows(b, 6, 5);
       std::vector<Entry> entries = greyEntries(b, 6, 9, rows);
       // The image still declares 9 rows, but its strip holds only the 30 bytes of 5.
       entries[7] = longOf(b, 279, 6 * 5);
       b.directory(entries);
       return written(dir, "short-strip.tif", b);
     },
     // the five rows hold a line too short for the default filters; the
     // directory's bytes, read as rows, would add dark pixels
     1, "but only 5 lines were found", "  Area        =        0 pixels\n"},
    {"FillOrder 2", [](const fixtures::TempDir& dir) {
       TiffBuilder b(false);
       const uint32_t rows = greyRows(b, 6, 9);
       std::vector<Entry> entries = greyEntries(b, 6, 9, rows);
       // Index 4 lies between tags 262 and 273, so the directory stays in ascending order and only
       // the FillOrder value is unusual.
       entries.insert(entries.begin() + 4, shortOf(b, 266, 2));
       b.directory(entries);
       return written(dir, "fill-order.tif", b);
     },
     1, "tag 266", ""},
    {"width 0", [](const fixtures::TempDir& dir) {
       TiffBuilder b(false);
       const uint32_t rows = greyRows(b, 6, 9);
       std::vector<Entry> entries = greyEntries(b, 0, 9, rows);
       b.directory(entries);
       return written(dir, "no-width.tif", b);
     },
     1, "an image of no pixels", ""},
    {"the first strip past the end of the file", [](const fixtures::TempDir& dir) {
       TiffBuilder b(false);
       greyRows(b, 6, 9);
       // The offset 1 << 20 is 1048576, while the whole file is a few hundred bytes at most, so
       // not one row can be read.
       b.directory(greyEntries(b, 6, 9, 1 << 20));
       return written(dir, "offset-past-the-end.tif", b);
     },
     1, "but only 0 lines were found", ""},
    {"two samples a pixel with BitsPerSample given once",
     [](const fixtures::TempDir& dir) {
       TiffBuilder b(false);
       const uint32_t rows = greyRows(b, 8, 6);  // 8 bytes a row: 4 pixels of grey + alpha
       std::vector<Entry> entries = greyEntries(b, 4, 6, rows);
       // The 48 bytes of rows are redeclared as 4 pixels of 2 samples, and the byte count is set
       // to match, as greyEntries computed 4 * 6 = 24 for one sample. BitsPerSample keeps its
       // count of 1.
       entries[5] = shortOf(b, 277, 2);
       entries[7] = longOf(b, 279, 8 * 6);
       b.directory(entries);
       return written(dir, "pairs.tif", b);
     },
     1, "pairs.tif: not analysed: its rows cannot be read (2 samples per grey pixel)", ""},
    {"a 100 x 100 image declaring one Deflate tile of 16384 x 16384",
     [](const fixtures::TempDir& dir) {
       // the tile's 256 MiB of zeros compress to about 260 KB
       const std::string script =
           "import struct, sys, zlib\n"
           "z = zlib.compressobj(9); chunk = bytes(1 << 20)\n"
           "data = b''.join(z.compress(chunk) for _ in range(256)) + z.flush()\n"
           "tags = [(256,3,1,100),(257,3,1,100),(258,3,1,8),(259,3,1,8),(262,3,1,1),(277,3,1,1),\n"
           "        (322,3,1,16384),(323,3,1,16384),(324,4,1,8),(325,4,1,len(data))]\n"
           "ifd = 8 + len(data) + (len(data) & 1)\n"
           "out = b'II*\\0' + struct.pack('<I', ifd) + data + b'\\0' * (len(data) & 1)\n"
           "out += struct.pack('<H', len(tags))\n"
           "for t, ty, n, v in tags: out += struct.pack('<HHII', t, ty, n, v)\n"
           "out += struct.pack('<I', 0)\n"
           "open(sys.argv[1], 'wb').write(out)\n";
       fixtures::writeFile(dir.file("make.py"), script);
       // The file is generated at run time by Python's zlib, so this case needs python3 on the
       // path.
       fixtures::run("python3 " + shellQuote(dir.file("make.py")) + " " + shellQuote(dir.file("tile.tif")));
       return shellQuote(dir.file("tile.tif"));
     },
     1, "tiles of 16384 x 16384 pixels, far larger than the image", ""},
    {"a FIFO as the image", [](const fixtures::TempDir& dir) {
       // Opening a FIFO for reading normally blocks until a writer appears, and none ever does
       // here. A program that opened it that way would run into the watchdog.
       mkfifo(dir.file("fifo.tif").c_str(), 0600);
       return shellQuote(dir.file("fifo.tif"));
     },
     1, "fifo.tif: not a regular file", ""},
    {"a FIFO as the settings file", [](const fixtures::TempDir& dir) {
       mkfifo(dir.file("fifo.vok").c_str(), 0600);
       TiffBuilder b(false);
       b.directory(greyEntries(b, 6, 9, greyRows(b, 6, 9)));
       // Arguments starting with --settings tell the test not to add its own settings option. The
       // image is a valid one, so the settings file alone decides the outcome; such cases expect
       // status 2, where a bad image gives 1.
       return "--settings " + shellQuote(dir.file("fifo.vok")) + " " + written(dir, "a.tif", b);
     },
     2, "fifo.vok: not a regular file", ""},
    {"/dev/zero as the settings file", [](const fixtures::TempDir& dir) {
       TiffBuilder b(false);
       b.directory(greyEntries(b, 6, 9, greyRows(b, 6, 9)));
       // The device never reaches an end of file, so reading it to the end would not finish.
       return "--settings /dev/zero " + written(dir, "a.tif", b);
     },
     2, "/dev/zero: not a regular file", ""},
    {"a symbolic link loop", [](const fixtures::TempDir& dir) {
       // The first link dangles until the second is made, which creating a symbolic link allows.
       std::filesystem::create_symlink(dir.file("loop-b.tif"), dir.file("loop-a.tif"));
       std::filesystem::create_symlink(dir.file("loop-a.tif"), dir.file("loop-b.tif"));
       return shellQuote(dir.file("loop-a.tif"));
     },
     1, "Too many levels of symbolic links", ""},
};

}  // namespace

TEST(HostileFiles, EachEndsAtOnceWithItsOutcome) {
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.id);
    fixtures::TempDir dir;
    const std::string args = c.make(dir);
    const std::string d = dir.path.string();
    // Running inside the temporary directory puts out.txt and err.txt there, fresh for each case.
    // XDG_CONFIG_HOME points below it as well, so a configuration found through that variable
    // cannot come from the user's own. The rfind at position 0 is a prefix test: /dev/null serves
    // as settings unless the case names its own.
    int status = fixtures::run("cd " + shellQuote(d) + " && XDG_CONFIG_HOME=" + shellQuote(d + "/xdg") +
                               " timeout 60 " + shellQuote(program) + " --quiet --jobs 1 --lower 0 --upper 140 " +
                               (std::string(args).rfind("--settings", 0) == 0 ? "" : "--settings /dev/null ") + args +
                               " > out.txt 2> err.txt");
    // An ASSERT leaves the whole test, so after a hang the remaining cases are not run; the
    // EXPECTs below let the loop go on.
    ASSERT_NE(status, watchdogStatus) << "no end within the watchdog's 60 s";
    const std::string out = readFile(dir.file("out.txt")), err = readFile(dir.file("err.txt"));
    EXPECT_EQ(status, c.status) << err;
    // Searching for an empty string succeeds at position 0, which is how '' in the table comes to
    // demand nothing.
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_NE(out.find(c.prints), std::string::npos) << out;
  }
}
