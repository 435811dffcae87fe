// The one-line form of the notices (what filum-batch writes on standard
// error), from the same words the boxes show, and the default seam with its
// side effects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/notices.h"
#include "core/state.h"

namespace {

// Checks the wording of notices and what showing them does to the global app. Each test starts
// with useImage, which replaces app by a fresh AppState holding just an image path, so nothing set
// earlier leaks in. noticeText turns a code and two numbers into one line, taking the file name
// from app; showNotice and showNoticeAbout print such lines on standard error and change app too.
void useImage(const std::string& path) {
  app = AppState();
  app.imageFileName = path;
}

}  // namespace

TEST(Notices, OneLineTexts) {
  struct Case {
    const char* id;
    NoticeCode code;
    uint32_t a, b;
    const char* text;
  };
  // The code decides what a and b mean: file-length takes the lines found (100) before the
  // header's height (480), though the text names them the other way round, and data-error shows
  // neither. A code without words of its own, such as 42, falls back to its bare numbers.
  const std::vector<Case> cases = {
      {.id = "data-error", .code = noticeDataError, .a = 1, .b = 1,
       .text = "ERROR IN scan.tif! The image file internal data contains errors, and cannot be read correctly."},
      {.id = "file-length", .code = noticeFileLength, .a = 100, .b = 480,
       .text = "File Length Error! The header of image file scan.tif gives a height of 480 lines, but only 100 lines "
               "were found."},
      {.id = "tiff-batch", .code = noticeTiffBatch, .a = 1, .b = 1,
       .text = "Notice! TIFF output will not work in batch mode. You will get output only for the first file!"},
      {.id = "tiff-tag", .code = noticeTiffTag, .a = 262, .b = 1,
       .text = "Tiff Error (scan.tif): May not read this file correctly with the current setting on tag 262."},
      {.id = "too-wide", .code = noticeTooWide, .a = 40000, .b = 32759,
       .text = "File Too Wide (scan.tif): The image file is 40000 pixels wide, but the program can only handle "
               "widths up to 32759."},
      {.id = "too-high", .code = noticeTooHigh, .a = 70000, .b = 65535,
       .text = "File Too High (scan.tif): The image file is 70000 lines high, but the program can only handle "
               "heights up to 65535."},
      {.id = "collision", .code = noticeCollision, .a = 512, .b = 1,
       .text = "Collision! (scan.tif): Heap-Stack Collision.  Image is corrupted or too complex. Try increasing "
               "size of object stack (currently 512)."},
      {.id = "unknown", .code = NoticeCode(42), .a = 3, .b = 4, .text = "Notice 42 (3, 4)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The folder is there to be dropped: the expected texts say scan.tif, not /scans/scan.tif.
    useImage("/scans/scan.tif");
    EXPECT_EQ(c.text, noticeText(c.code, c.a, c.b));
  }
}

TEST(Notices, ANameIsTakenAsItStands) {
  // braces in a file name are not placeholders
  useImage("/scans/{a}{name}.tif");
  EXPECT_EQ("ERROR IN {a}{name}.tif! The image file internal data contains errors, and cannot be read correctly.",
            noticeText(noticeDataError, 7, 8));
}

TEST(Notices, TheDefaultSeamAppliesTheSideEffects) {
  useImage("/scans/scan.tif");
  // Both fields start with values other than the expected ones, so the checks at the end can fail
  // if showing the notices changes nothing.
  app.imageOk = true;
  app.fileListDir = "/scans/";
  testing::internal::CaptureStderr();
  showNotice(noticeFileLength, 100, 480);
  showNoticeAbout(noticeInvalidPath, "", "/gone/");
  showNoticeAbout(noticeNoMatch, "*.png", "/scans/");
  // One line per notice, in call order, each ended by its own line feed.
  EXPECT_EQ("File Length Error! The header of image file scan.tif gives a height of 480 lines, but only 100 lines "
            "were found.\nWarning! Invalid path: the folder cannot be read: /gone/\n"
            "No Match No file matches *.png in the folder /scans/\n",
            testing::internal::GetCapturedStderr());
  EXPECT_FALSE(app.imageOk);
  EXPECT_EQ("", app.fileListDir);
}
