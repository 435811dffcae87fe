// The notice boxes, word for word in their windows.
#include <string>
#include <vector>

#include "tests/ui/screen_fixture.h"
#include "ui/notices.h"
#include "ui/screen.h"
#include "ui/windows.h"

TEST(Notices, BoxesWordForWord) {
  struct Case {
    NoticeCode code;
    // Numbers handed on to the notice; rows whose text does not depend on them can pass 1.
    uint32_t a, b;
    const char* expected;  // the expected screen file
    int bells, beeps;
  };
  // Each notice makes exactly one sound, either a bell or a beep, and the row says which.
  const std::vector<Case> cases = {
      {.code = noticeDataError, .a = 1, .b = 1, .expected = "notice_1_data_error", .bells = 1, .beeps = 0},
      {.code = noticeFileLength, .a = 100, .b = 480, .expected = "notice_2_file_length", .bells = 1, .beeps = 0},
      {.code = noticeTiffBatch, .a = 1, .b = 1, .expected = "notice_3_tiff_batch", .bells = 0, .beeps = 1},
      {.code = noticeInvalidPath, .a = 1, .b = 1, .expected = "notice_4_invalid_path", .bells = 0, .beeps = 1},
      {.code = noticeTiffTag, .a = 262, .b = 1, .expected = "notice_5_tiff_tag", .bells = 1, .beeps = 0},
      {.code = noticeTooWide, .a = 40000, .b = 32759, .expected = "notice_6_too_wide", .bells = 1, .beeps = 0},
      {.code = noticeTooHigh, .a = 70000, .b = 65535, .expected = "notice_too_high", .bells = 1, .beeps = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    freshScreen();
    app.fileList = {FileEntry{"ROOT0001.TIF"}};
    app.fileIndex = 1;
    app.fileCount = 1;
    openWindow(1, 1, 80, 25, "", false, 0x1E, 0x1E);
    // A framed dialog lies under the notice, so the whole-screen comparison also covers what stays
    // visible around the box.
    openWindow(12, 9, 68, 22, " Behind ", true, 0x20, 0x0F);
    int column = 0, row = 0;
    // This call draws and sounds but waits for no key, so no script is queued and the notice's
    // window is still open afterwards.
    drawNoticeBox(c.code, c.a, c.b, &column, &row);
    expectScreen("ui", c.expected);
    EXPECT_EQ(c.bells, recordedBells());
    EXPECT_EQ(c.beeps, recordedBeeps());
    // Closes the window drawNoticeBox left open; the two opened above are dropped by freshScreen
    // in the next round.
    closeWindow();
  }
}

TEST(Notices, ShowRestoresTheScreenAndAppliesSideEffects) {
  freshScreen();
  installNoticeBoxes();
  app.fileList = {FileEntry{"ROOT0001.TIF"}};
  app.fileIndex = 1;
  openWindow(1, 1, 80, 25, "", false, 0x1E, 0x1E);
  openWindow(12, 9, 68, 22, " Behind ", true, 0x20, 0x0F);
  // Taken once both windows are open, as this is the picture each notice must put back.
  auto before = console.cells;
  app.fileListDir = "/scans/";
  // The keys have to be queued before showNotice, which reads them while its box is up.
  keys({'x', kRight});  // an unlisted key beeps; a move key closes it like Enter
  showNotice(noticeDataError, 1, 1);
  // Must come before the second notice, because noticeInvalidPath beeps by itself and would raise
  // the count. The single beep here is from 'x'; the data error rings the bell instead.
  EXPECT_EQ(1, recordedBeeps());
  keys({kEnter});
  showNotice(noticeInvalidPath, 1, 1);
  // The directory set above is cleared as a side effect of the invalid path notice.
  EXPECT_EQ("", app.fileListDir);
  for (int i = 0; i < screenColumns * screenRows; ++i) {
    ASSERT_EQ(before[i].ch, console.cells[i].ch) << i;
    ASSERT_EQ(before[i].attr, console.cells[i].attr) << i;
  }
  EXPECT_EQ(0xC9, cellAt(12, 9).ch);  // the dialog behind is active again
  EXPECT_EQ(2, openWindowCount());
  // app outlives the test, so the hook is removed to keep later tests from opening notice boxes.
  app.noticeHook = nullptr;
}

TEST(Notices, CollisionReportLeavesOnlyTheBackground) {
  freshScreen();
  installNoticeBoxes();
  app.fileList = {FileEntry{"ROOT0001.TIF"}};
  app.fileIndex = 1;
  openWindow(1, 1, 80, 25, "", false, 0x1E, 0x1E);
  // Written while the background is the current window. After the one-row bar opens, writeText
  // would clip row 10 away.
  writeText(20, 10, "results of the last image", 0x1E);
  openWindow(1, 1, 80, 1, "", false, 0x20, 0x20);
  openWindow(19, 22, 62, 24, " progress ", true, 0x1E, 0x1E);
  int column = 0, row = 0;
  drawNoticeBox(noticeCollision, 512, 1, &column, &row);
  expectScreen("ui", "notice_collision");
  EXPECT_EQ(1, recordedBells());
  closeWindow();
  // Three windows were open before the notice. One is left after closing its box, so drawNoticeBox
  // itself had closed the progress window and the bar.
  EXPECT_EQ(1, openWindowCount());
  keys({kEnter});
  showNotice(noticeCollision, 512, 1);
  // With only the background open at the start, showNotice must remove just its own box and leave
  // the background standing.
  EXPECT_EQ(1, openWindowCount());
  app.noticeHook = nullptr;
}
