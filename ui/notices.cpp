#include "ui/notices.h"

#include <string>
#include <vector>

#include "platform/console.h"
#include "ui/keyreader.h"
#include "ui/screen.h"
#include "ui/windows.h"

namespace {

struct BoxLayout {
  int x1, y1, x2, y2;
  std::string title;
  bool bell;  // the bell character; otherwise the error beep
  std::vector<std::string> lines;
  int okColumn, okRow;
};

BoxLayout noticeLayout(NoticeCode code, uint32_t a, uint32_t b) {
  const std::string name = currentImageName();
  const std::string numberA = std::to_string(a), numberB = std::to_string(b);
  switch (code) {
    case noticeDataError:
      return {16, 10, 65, 15, " ERROR IN " + name + "! ", true,
              {" The image file internal data contains errors,", " and cannot be read correctly."}, 26, 4};
    case noticeFileLength:
      return {20, 10, 60, 16, " File Length Error! ", true,
              {" The header of image file " + name, " gives a height of " + numberB + " lines,",
               " but only " + numberA + " lines were found."},
              23, 4};
    case noticeTiffBatch:
      // the third line fills the interior's 46 columns, so the console wraps
      // after it and the line end takes the cursor on to the OK box's row
      return {18, 19, 65, 25, " Notice! ", false,
              {"", " TIFF output will not work in batch mode.", " You will get output only for the first file!"},
              22, 5};
    case noticeInvalidPath:
      return {20, 13, 60, 18, " Warning! ", false,
              {" Invalid path or file name format.", " Please enter a valid DOS file name."}, 18, 4};
    case noticeTiffTag:
      return {17, 10, 62, 15, " Tiff Error ", true,
              {" May not read this file correctly with the", " current setting on tag " + numberA + "."}, 18, 4};
    case noticeTooWide:
      return {17, 10, 64, 15, " File Too Wide ", true,
              {" The image file is " + numberA + " pixels wide, but the",
               " program can only handle widths up to " + numberB + "."},
              18, 4};
    case noticeTooHigh:
      return {17, 10, 64, 15, " File Too High ", true,
              {" The image file is " + numberA + " lines high, but the",
               " program can only handle heights up to " + numberB + "."},
              18, 4};
    case noticeCollision:
      // the bell is followed by a line end, so the text starts on row 2
      return {11, 7, 71, 12, " Collision! ", true,
              {"", " Heap-Stack Collision.  Image is corrupted or too complex.",
               " Try increasing size of object stack (currently " + numberA + ")."},
              28, 4};
    default:
      return {17, 10, 64, 15, " Notice ", true, {" Notice " + std::to_string(unsigned(code)) + "."}, 18, 4};
  }
}

}  // namespace

void drawNoticeBox(NoticeCode code, uint32_t a, uint32_t b, int* okColumn, int* okRow) {
  const BoxLayout box = noticeLayout(code, a, b);
  if (code == noticeCollision) {
    // the report comes from deep inside an analysis: everything but the
    // background goes first
    app.analysisAborted = true;
    while (openWindowCount() > 1) closeWindow();
    console.textAttr = 0x1E;
    clearWindow();
  }
  openWindow(box.x1, box.y1, box.x2, box.y2, box.title, true, 0x04, 0x04);
  if (box.bell) consoleWrite("\a"); else beep();
  for (const std::string& line : box.lines) consoleWriteLine(line);
  writeText(box.okColumn, box.okRow, " OK ", 0x70);
  *okColumn = box.okColumn;
  *okRow = box.okRow;
}

void showNoticeBox(NoticeCode code, uint32_t a, uint32_t b) {
  int column = 0, row = 0;
  drawNoticeBox(code, a, b, &column, &row);
  bool done = false;
  uint8_t exitKey = 1;
  okBox(done, column, row, 0x70, exitKey);
  closeWindow();
}

void installNoticeBoxes() { app.noticeHook = showNoticeBox; }
