// filum-batch --info: the blocks it prints for files written by other
// tools, its messages on standard error and its exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/os/system.h"
#include "tests/support/fixtures.h"

namespace {

// Runs filum-batch --info as a separate process on the TIFF fixtures and compares what it prints,
// what it says on standard error and its exit status with expected text. Each test goes through
// info(), which starts the program by way of the shell and reads its two streams back from scratch
// files, while block() builds the expected text of one file. The comparisons of output are exact,
// so a changed field, order or line end in the program's blocks fails here.
const std::string batch = FILUM_BINARY_DIR "/bin/filum-batch";
const std::string tiffFixtures = FILUM_SOURCE_DIR "/tests/fixtures/tiff/";

// What one run left behind. A status of -1 means that there was no normal exit, a value that an
// exit status (0 to 255) can't take.
struct InfoRun {
  int status = -1;
  std::string out, err;
};

// The arguments go into the command unquoted, so the shell splits "a.tif b.tif" into two files and
// an empty string gives none. Calls within one test share the same two scratch files, each run
// replacing the last one's, so the text is copied into the result before returning.
InfoRun info(const std::string& arguments) {
  // a directory of its own for each test, as ctest runs the tests side by side
  std::string dir = std::string(FILUM_BINARY_DIR "/test-scratch/cli-info/") +
                    testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
  // Must come before the command: the shell can't open its redirections in a directory that
  // doesn't exist, and then wouldn't start the program.
  makeDirectories(dir);
  InfoRun run;
  // The change of directory lets tests name fixtures without a path, and those bare names are what
  // the expected blocks and messages contain.
  int raw = std::system(("cd " + tiffFixtures + " && " + batch + " --info " + arguments + " >" + dir + "out 2>" + dir + "err").c_str());
  // std::system gives a wait status, not the exit code: on Linux an exit with 1 arrives as 256,
  // which WEXITSTATUS turns back into 1.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = fixtures::readFile(dir + "out");
  run.err = fixtures::readFile(dir + "err");
  return run;
}

// The fields already end with a newline, so the one added here makes the empty line that closes a
// block.
std::string block(const std::string& file, const std::string& fields) { return "file=" + file + "\n" + fields + "\n"; }

}  // namespace

TEST(Info, BlocksForEachKindOfFile) {
  struct InfoCase {
    const char* file;
    const char* fields;
    // The whole of standard error, so an empty string requires that the program say nothing.
    const char* stderrText;
  };
  // Some values follow from others: 10 pixels of 1 bit fill 2 bytes a row, 13 of 16 bits 26, and
  // 13 RGB pixels 39. The inch file is expected in cm: 300 / 2.54 = 118.110236.
  const InfoCase cases[] = {
      {.file = "grey8-strips-mm.tif",
       .fields =
           "isTiff=1\nbigEndian=1\nwidth=13\nheight=30\nbitsPerSample=8\nphotometric=1\ncolorMode=0\nbytesPerRow=13\n"
           "headerBytes=8\nstrips=3\nresolutionUnit=pixel\nxResolution=1.000000\nyResolution=1.000000\n"
           "questionableTag=0\nimageOk=1\nnotices=\nrefused=\n",
       .stderrText = ""},
      {.file = "res-inch.tif",
       .fields =
           "isTiff=1\nbigEndian=0\nwidth=13\nheight=30\nbitsPerSample=8\nphotometric=1\ncolorMode=0\nbytesPerRow=13\n"
           "headerBytes=8\nstrips=0\nresolutionUnit=cm\nxResolution=118.110236\nyResolution=118.110236\n"
           "questionableTag=0\nimageOk=1\nnotices=\nrefused=\n",
       .stderrText = ""},
      {.file = "bilevel-white.tif",
       .fields =
           "isTiff=1\nbigEndian=0\nwidth=10\nheight=6\nbitsPerSample=1\nphotometric=0\ncolorMode=0\nbytesPerRow=2\n"
           "headerBytes=8\nstrips=0\nresolutionUnit=pixel\nxResolution=1.000000\nyResolution=1.000000\n"
           "questionableTag=0\nimageOk=1\nnotices=\nrefused=\n",
       .stderrText = ""},
      // read through libtiff: no questionable tag, and the reader named
      {.file = "lzw.tif",
       .fields =
           "isTiff=1\nbigEndian=0\nwidth=13\nheight=30\nbitsPerSample=8\nphotometric=1\ncolorMode=0\nbytesPerRow=13\n"
           "headerBytes=8\nstrips=0\nresolutionUnit=pixel\nxResolution=1.000000\nyResolution=1.000000\n"
           "questionableTag=0\nimageOk=1\nnotices=\nrefused=\nreader=libtiff: LZW compression\n",
       .stderrText = ""},
      {.file = "grey16.tif",
       .fields =
           "isTiff=1\nbigEndian=0\nwidth=13\nheight=30\nbitsPerSample=16\nphotometric=1\ncolorMode=0\nbytesPerRow=26\n"
           "headerBytes=8\nstrips=0\nresolutionUnit=pixel\nxResolution=1.000000\nyResolution=1.000000\n"
           "questionableTag=0\nimageOk=1\nnotices=\nrefused=\nreader=libtiff: 16 bits per sample\n",
       .stderrText = ""},
      // refused after the read: notice 5 names 262
      {.file = "rgb.tif",
       .fields =
           "isTiff=1\nbigEndian=0\nwidth=13\nheight=30\nbitsPerSample=8\nphotometric=1\ncolorMode=1\nbytesPerRow=39\n"
           "headerBytes=8\nstrips=0\nresolutionUnit=pixel\nxResolution=1.000000\nyResolution=1.000000\n"
           "questionableTag=262\nimageOk=1\nnotices=5\nrefused=rgb\n",
       .stderrText =
           "filum-batch: Tiff Error (rgb.tif): May not read this file correctly with the current setting on tag 262.\n"},
      {.file = "cut-directory.tif",
       .fields =
           "isTiff=1\nbigEndian=1\nwidth=13\nheight=30\nbitsPerSample=8\nphotometric=0\ncolorMode=0\nbytesPerRow=0\n"
           "headerBytes=0\nstrips=0\nresolutionUnit=pixel\nxResolution=1.000000\nyResolution=1.000000\n"
           "questionableTag=0\nimageOk=0\nnotices=1\nrefused=\n",
       .stderrText =
           "filum-batch: ERROR IN cut-directory.tif! The image file internal data contains errors, and cannot be read "
           "correctly.\n"},
      {.file = "not-tiff.tif",
       .fields =
           "isTiff=0\nbigEndian=0\nwidth=0\nheight=0\nbitsPerSample=0\nphotometric=0\ncolorMode=0\nbytesPerRow=0\n"
           "headerBytes=0\nstrips=0\nresolutionUnit=pixel\nxResolution=1.000000\nyResolution=1.000000\n"
           "questionableTag=0\nimageOk=0\nnotices=\nrefused=\n",
       .stderrText = ""},
      {.file = "missing.tif",
       .fields =
           "isTiff=0\nbigEndian=0\nwidth=0\nheight=0\nbitsPerSample=0\nphotometric=0\ncolorMode=0\nbytesPerRow=0\n"
           "headerBytes=0\nstrips=0\nresolutionUnit=pixel\nxResolution=1.000000\nyResolution=1.000000\n"
           "questionableTag=0\nimageOk=0\nnotices=\nrefused=\n",
       .stderrText = "filum-batch: cannot open missing.tif: No such file or directory\n"},
  };
  for (const InfoCase& c : cases) {
    SCOPED_TRACE(c.file);
    InfoRun run = info(c.file);
    EXPECT_EQ(run.out, block(c.file, c.fields));
    EXPECT_EQ(run.err, c.stderrText);
  }
}

// One bad file is enough for status 1, whether it comes last (rgb.tif) or first (cut-values.tif),
// so a later good file must not reset it. No files at all gives 2.
TEST(Info, ExitStatus) {
  struct StatusCase {
    const char* files;
    int status;
  };
  const StatusCase cases[] = {
      {.files = "grey8.tif grey4.tif bilevel-black.tif", .status = 0},
      {.files = "grey8.tif grey16.tif", .status = 0},  // questionable, but readable
      {.files = "grey8.tif rgb.tif", .status = 1},     // refused
      {.files = "cut-values.tif grey8.tif", .status = 1},
      {.files = "missing.tif", .status = 1},
      {.files = "", .status = 2},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.files);
    EXPECT_EQ(info(c.files).status, c.status);
  }
}

TEST(Info, EachBlockStandsAlone) {
  // a file without PhotometricInterpretation after a 4-bit one, and a
  // one-strip file after a multi-strip one, give their own blocks
  InfoRun together = info("grey4.tif grey8-nophoto.tif grey8-strips.tif small.tif");
  std::string alone;
  // The order must match the list above, since the joined text is compared as a whole.
  for (const char* f : {"grey4.tif", "grey8-nophoto.tif", "grey8-strips.tif", "small.tif"}) alone += info(f).out;
  EXPECT_EQ(together.out, alone);
}
