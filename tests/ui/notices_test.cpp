// The " OK " box and the notice boxes, word for word in their windows.
#include <string>
#include <vector>

#include "tests/ui/screen_fixture.h"
#include "ui/keyreader.h"
#include "ui/notices.h"
#include "ui/screen.h"
#include "ui/windows.h"

TEST(OkBox, Keys) {
  struct Case {
    std::vector<int> script;
    bool done;
    int exitKey;
    int beeps;
  };
  const std::vector<Case> cases = {
      {{kEnter}, true, 0, 0},  {{'O'}, true, 0, 0},       {{'o'}, true, 0, 0},     {{kEsc}, true, 27, 0},
      {{kLeft}, false, 15, 0}, {{kUp}, false, 15, 0},     {{kShiftTab}, false, 15, 0},
      {{kRight}, false, 16, 0}, {{kDown}, false, 16, 0},  {{kTab}, false, 16, 0},
      // other keys beep and the box keeps waiting
      {{'x', ' ', kHome, kEnter}, true, 0, 3},
  };
  for (const Case& c : cases) {
    freshScreen();
    openWindow(10, 5, 40, 12, "", true, 0x04, 0x04);
    for (int k : c.script) keys({k});
    bool done = !c.done;
    uint8_t exitKey = 1;
    okBox(done, 5, 3, 0x70, exitKey);
    EXPECT_EQ(c.done, done) << c.script[0];
    EXPECT_EQ(c.exitKey, exitKey) << c.script[0];
    EXPECT_EQ(c.beeps, recordedBeeps()) << c.script[0];
    EXPECT_EQ(" OK ", screenBytes(15, 8, 4));
    EXPECT_EQ(0x70, cellAt(15, 8).attr);
    EXPECT_EQ(10, console.cursorStart);  // the normal cursor again
  }
}

TEST(OkBoxDeathTest, QuitKeysEndTheProgram) {
  for (int quit : {kCtrlC, kAltQ, kAltF, kAltX}) {
    EXPECT_EXIT(
        {
          freshScreen();
          keys({quit});
          bool done = false;
          uint8_t exitKey = 1;
          okBox(done, 1, 1, 0x70, exitKey);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST(Notices, BoxesWordForWord) {
  struct Case {
    NoticeCode code;
    uint32_t a, b;
    const char* expected;  // the expected screen file
    int bells, beeps;
  };
  const std::vector<Case> cases = {
      {noticeDataError, 1, 1, "notice_1_data_error", 1, 0},
      {noticeFileLength, 100, 480, "notice_2_file_length", 1, 0},
      {noticeTiffBatch, 1, 1, "notice_3_tiff_batch", 0, 1},
      {noticeInvalidPath, 1, 1, "notice_4_invalid_path", 0, 1},
      {noticeTiffTag, 262, 1, "notice_5_tiff_tag", 1, 0},
      {noticeTooWide, 40000, 32759, "notice_6_too_wide", 1, 0},
      {noticeTooHigh, 70000, 65535, "notice_too_high", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    freshScreen();
    app.fileList = {FileEntry{"ROOT0001.TIF"}};
    app.fileIndex = 1;
    app.fileCount = 1;
    openWindow(1, 1, 80, 25, "", false, 0x1E, 0x1E);
    openWindow(12, 9, 68, 22, " Behind ", true, 0x20, 0x0F);
    int column = 0, row = 0;
    drawNoticeBox(c.code, c.a, c.b, &column, &row);
    expectScreen("ui", c.expected);
    EXPECT_EQ(c.bells, recordedBells());
    EXPECT_EQ(c.beeps, recordedBeeps());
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
  auto before = console.cells;
  app.imageOk = true;
  app.fileListDir = "/scans/";
  keys({'x', kRight});  // an unlisted key beeps; a move key closes it like Enter
  showNotice(noticeDataError, 1, 1);
  EXPECT_FALSE(app.imageOk);
  EXPECT_EQ(1, recordedBeeps());
  keys({kEnter});
  showNotice(noticeInvalidPath, 1, 1);
  EXPECT_EQ("", app.fileListDir);
  for (int i = 0; i < screenColumns * screenRows; ++i) {
    ASSERT_EQ(before[i].ch, console.cells[i].ch) << i;
    ASSERT_EQ(before[i].attr, console.cells[i].attr) << i;
  }
  EXPECT_EQ(0xC9, cellAt(12, 9).ch);  // the dialog behind is active again
  EXPECT_EQ(2, openWindowCount());
  app.noticeHook = nullptr;
}

TEST(Notices, CollisionReportLeavesOnlyTheBackground) {
  freshScreen();
  installNoticeBoxes();
  app.fileList = {FileEntry{"ROOT0001.TIF"}};
  app.fileIndex = 1;
  app.analysisAborted = false;
  openWindow(1, 1, 80, 25, "", false, 0x1E, 0x1E);
  writeText(20, 10, "results of the last image", 0x1E);
  openWindow(1, 1, 80, 1, "", false, 0x20, 0x20);
  openWindow(19, 22, 62, 24, " progress ", true, 0x1E, 0x1E);
  int column = 0, row = 0;
  drawNoticeBox(noticeCollision, 512, 1, &column, &row);
  expectScreen("ui", "notice_collision");
  EXPECT_TRUE(app.analysisAborted);
  EXPECT_EQ(1, recordedBells());
  closeWindow();
  EXPECT_EQ(1, openWindowCount());
  keys({kEnter});
  showNotice(noticeCollision, 512, 1);
  EXPECT_EQ(1, openWindowCount());
  app.noticeHook = nullptr;
}
