#include "ui/notices.h"

#include <array>
#include <string>

#include "platform/console/console.h"
#include "ui/keyreader.h"
#include "ui/screen.h"
#include "ui/windows.h"

namespace {

// Where a notice's box stands; its words are core/notices.h's.
struct BoxLayout {
  NoticeCode code;
  int x1, y1, x2, y2;  // screen rectangle, frame included
  bool bell;           // the bell character; otherwise the error beep
  int okColumn, okRow;  // the " OK " box, window-relative
};

constexpr std::array<BoxLayout, 10> layouts = {{
    {.code = noticeDataError, .x1 = 16, .y1 = 10, .x2 = 65, .y2 = 15, .bell = true, .okColumn = 26, .okRow = 4},
    {.code = noticeFileLength, .x1 = 20, .y1 = 10, .x2 = 60, .y2 = 16, .bell = true, .okColumn = 23, .okRow = 4},
    // the third line fills the interior's 46 columns, so the console wraps
    // after it and the line end takes the cursor on to the OK box's row
    {.code = noticeTiffBatch, .x1 = 18, .y1 = 19, .x2 = 65, .y2 = 25, .bell = false, .okColumn = 22, .okRow = 5},
    {.code = noticeInvalidPath, .x1 = 10, .y1 = 13, .x2 = 70, .y2 = 18, .bell = false, .okColumn = 28, .okRow = 4},
    {.code = noticeNoMatch, .x1 = 10, .y1 = 13, .x2 = 70, .y2 = 18, .bell = false, .okColumn = 28, .okRow = 4},
    {.code = noticeTiffTag, .x1 = 17, .y1 = 10, .x2 = 62, .y2 = 15, .bell = true, .okColumn = 18, .okRow = 4},
    {.code = noticeTooWide, .x1 = 17, .y1 = 10, .x2 = 64, .y2 = 15, .bell = true, .okColumn = 18, .okRow = 4},
    {.code = noticeTooHigh, .x1 = 17, .y1 = 10, .x2 = 64, .y2 = 15, .bell = true, .okColumn = 18, .okRow = 4},
    {.code = noticeNoPixels, .x1 = 17, .y1 = 10, .x2 = 64, .y2 = 15, .bell = true, .okColumn = 18, .okRow = 4},
    // the bell is followed by a line end, so the text starts on row 2
    {.code = noticeCollision, .x1 = 11, .y1 = 7, .x2 = 71, .y2 = 12, .bell = true, .okColumn = 28, .okRow = 4},
}};

// A code without a box of its own (none is raised) still gets one.
constexpr BoxLayout fallbackLayout = {
    .code = NoticeCode(0), .x1 = 17, .y1 = 10, .x2 = 64, .y2 = 15, .bell = true, .okColumn = 18, .okRow = 4};

const BoxLayout& layoutOf(NoticeCode code) {
  for (const BoxLayout& layout : layouts) {
    if (layout.code == code) return layout;
  }
  return fallbackLayout;
}

}  // namespace

void drawNoticeBox(NoticeCode code, uint32_t a, uint32_t b, int* okColumn, int* okRow) {
  const BoxLayout& box = layoutOf(code);
  NoticeWords words;
  if (!noticeWords(code, a, b, &words)) {
    words.title = " Notice ";
    words.lines[0] = " Notice " + std::to_string(unsigned(code)) + ".";
    words.lineCount = 1;
  }
  if (code == noticeCollision) {
    // the report comes from deep inside an analysis: everything but the
    // background goes first
    while (openWindowCount() > 1) closeWindow();
    console.textAttr = 0x1E;
    clearWindow();
  }
  openWindow(box.x1, box.y1, box.x2, box.y2, words.title, true, 0x04, 0x04);
  if (box.bell) consoleWrite("\a"); else beep();
  for (int i = 0; i < words.lineCount; ++i) consoleWriteLine(words.lines[std::size_t(i)]);
  writeText(box.okColumn, box.okRow, " OK ", 0x70);
  *okColumn = box.okColumn;
  *okRow = box.okRow;
}

void showNoticeBox(NoticeCode code, uint32_t a, uint32_t b) {
  int column = 0, row = 0;
  drawNoticeBox(code, a, b, &column, &row);
  bool done = false;
  uint8_t exitKey = dialogMoves;
  okBox(done, column, row, 0x70, exitKey);
  closeWindow();
}

void installNoticeBoxes() {
  app.noticeHook = [](NoticeCode code, uint32_t a, uint32_t b, void*) { showNoticeBox(code, a, b); };
  app.noticeHookUser = nullptr;
}
