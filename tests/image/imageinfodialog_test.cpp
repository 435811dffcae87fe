// The image file information dialog: its screen, the corrections and the
// row length they give, the repeat on a bit depth it does not take, Esc,
// the refusal of an image described as RGB, a raw (non-TIFF) file
// described and read, and the buffers that follow the accepted sizes up to
// the " Sorry! " box.
#include <string>
#include <vector>

#include "image/imageinfodialog.h"
#include "image/imagepass.h"
#include "image/linereader.h"
#include "platform/os/system.h"
#include "tests/image/image_fixture.h"
#include "tests/ui/screen_fixture.h"
#include "ui/memorystop.h"
#include "ui/windows.h"

namespace {

struct Start {
  uint32_t height = 50, width = 100, headerBytes = 8;
  uint8_t bits = 8;
  uint16_t photometric = 1;
};

// An image opened as the main loop opens it: the header's values, its
// buffers, the background window, one file in the list.
void openImage(const Start& s) {
  closeImageForAnalysis(currentImage());
  currentImage().image = ImageInfo();
  app = AppState();
  setHeapLimit(0);
  freshScreen();
  initState();
  openWindow(1, 1, 80, 25, "", false, 0x1E, 0x1E);
  currentImage().image.isTiff = true;
  currentImage().image.height = s.height;
  currentImage().image.width = s.width;
  currentImage().image.headerBytes = s.headerBytes;
  currentImage().image.bitsPerSample = s.bits;
  currentImage().image.photometric = s.photometric;
  currentImage().image.bytesPerRow = (s.width * s.bits + 7) / 8;
  app.fileList = {FileEntry{"SCAN.TIF"}};
  app.fileCount = app.fileIndex = 1;
  currentImage().imageOk = true;
  ASSERT_TRUE(allocateImageBuffers(currentImage(), nullptr));
  imagetest::noticeLog().clear();
  app.noticeHook = imagetest::recordNotice;
}

// Keys that replace a whole-number field's text and move on.
std::vector<int> number(const std::string& digits) {
  std::vector<int> k = {kHome, kDel, kDel, kDel, kDel, kDel};  // Del past the end is silent
  for (char c : digits) k.push_back(c);
  k.push_back(kEnter);
  return k;
}

// One pass through the seven items: a field's keys, or Enter to keep it.
void script(const std::vector<std::vector<int>>& items) {
  for (const auto& item : items) {
    if (item.empty()) {
      pushKey(kEnter);
      continue;
    }
    for (int k : item) {
      if (k >= ext) pushExtendedKey(uint8_t(k - ext)); else pushKey(k);
    }
  }
}

const std::vector<int> keep = {};
const std::vector<int> flip = {' ', kEnter};

}  // namespace

TEST(ImageInfoDialog, Corrections) {
  struct Case {
    const char* id;
    Start start;
    std::vector<std::vector<int>> items;  // height, width, header, depth, polarity, colour, OK
    uint32_t height, width, headerBytes;
    uint8_t bits;
    uint16_t photometric;
    uint32_t bytesPerRow;
  };
  Start bilevel, grey4, grey8, farHeader, oddPolarity;
  bilevel.bits = 1;
  grey4.bits = 4;
  farHeader.headerBytes = 70000;  // more than the 16-bit field holds
  oddPolarity.photometric = 0x0103;  // neither 0 nor 1: shown (and kept) as positive at 8 bits
  const std::vector<Case> cases = {
      {"unchanged", grey8, {keep, keep, keep, keep, keep, keep, keep}, 50, 100, 8, 8, 1, 100},
      {"width-1001-1bit", bilevel, {keep, number("1001"), keep, keep, keep, keep, keep}, 50, 1001, 8, 1, 1, 126},
      {"width-1001-4bit", grey4, {keep, number("1001"), keep, keep, keep, keep, keep}, 50, 1001, 8, 4, 1, 501},
      {"width-1001-8bit", grey8, {keep, number("1001"), keep, keep, keep, keep, keep}, 50, 1001, 8, 8, 1, 1001},
      {"depth-4-width-7", grey8, {keep, number("7"), keep, number("4"), keep, keep, keep}, 50, 7, 8, 4, 1, 4},
      {"depth-8-to-1", grey8, {keep, keep, keep, number("1"), keep, keep, keep}, 50, 100, 8, 1, 1, 13},
      {"height-header", grey8, {number("640"), keep, number("186"), keep, keep, keep, keep}, 640, 100, 186, 8, 1,
       100},
      {"polarity-negative", grey8, {keep, keep, keep, keep, flip, keep, keep}, 50, 100, 8, 8, 0, 100},
      {"far-header-kept", farHeader, {keep, keep, keep, keep, keep, keep, keep}, 50, 100, 70000, 8, 1, 100},
      {"far-header-typed", farHeader, {keep, keep, number("300"), keep, keep, keep, keep}, 50, 100, 300, 8, 1, 100},
      {"odd-polarity", oddPolarity, {keep, keep, keep, keep, keep, keep, keep}, 50, 100, 8, 8, 1, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    openImage(c.start);
    script(c.items);
    imageInformationDialog(currentImage(), 0);
    EXPECT_EQ(0u, pendingKeys());
    EXPECT_EQ(c.height, currentImage().image.height);
    EXPECT_EQ(c.width, currentImage().image.width);
    EXPECT_EQ(c.headerBytes, currentImage().image.headerBytes);
    EXPECT_EQ(c.bits, currentImage().image.bitsPerSample);
    EXPECT_EQ(c.photometric, currentImage().image.photometric);
    EXPECT_EQ(colorBW, currentImage().image.colorMode);
    EXPECT_EQ(c.bytesPerRow, currentImage().image.bytesPerRow);
    EXPECT_TRUE(currentImage().imageOk);
    // the buffers follow the accepted sizes, and know what they were given
    EXPECT_NE(nullptr, currentImage().lineWindow[6]);
    EXPECT_EQ(c.bytesPerRow, currentImage().rowBytesSize);
    EXPECT_EQ(0, recordedBeeps());
    EXPECT_EQ(1, openWindowCount());
  }
}

TEST(ImageInfoDialog, DescribedAsRgbIsRefused) {
  // 24 bits is stored as 8 bits of RGB; the RGB toggle is RGB too. Either
  // way the image is refused as an RGB header is: notice 5 on tag 262.
  for (int viaToggle = 0; viaToggle <= 1; ++viaToggle) {
    SCOPED_TRACE(viaToggle ? "toggle" : "24 bits");
    openImage(Start());
    if (viaToggle) script({keep, keep, keep, keep, keep, flip, keep});
    else script({keep, keep, keep, number("24"), keep, keep, keep});
    imageInformationDialog(currentImage(), 0);
    EXPECT_EQ(8, currentImage().image.bitsPerSample);
    EXPECT_EQ(colorRGB, currentImage().image.colorMode);
    EXPECT_EQ(100u, currentImage().image.bytesPerRow);
    EXPECT_EQ(262, currentImage().image.questionableTag);
    EXPECT_FALSE(currentImage().imageOk);
    EXPECT_EQ((std::vector<std::string>{"5:262"}), imagetest::noticeLog());
    EXPECT_EQ(nullptr, currentImage().lineWindow[1]);
    EXPECT_EQ(nullptr, currentImage().rowBytes);
  }
}

TEST(ImageInfoDialog, UnsupportedDepthRepeatsWithTheValuesAsEntered) {
  openImage(Start());
  // first showing: height 77 and 16 bits; the beep and the dialog again
  script({number("77"), keep, keep, number("16"), keep, keep, keep});
  // second showing: the focus on height again, 77 still there; 8 bits
  script({keep, keep, keep, number("8"), keep, keep, keep});
  imageInformationDialog(currentImage(), 0);
  EXPECT_EQ(0u, pendingKeys());
  EXPECT_EQ(1, recordedBeeps());
  EXPECT_EQ(77u, currentImage().image.height);
  EXPECT_EQ(8, currentImage().image.bitsPerSample);
  EXPECT_EQ(1, openWindowCount());

  // 16 shown again, then Esc: nothing taken, not even the height typed
  openImage(Start());
  script({number("77"), keep, keep, number("16"), keep, keep, keep});
  pushKey(kEsc);
  imageInformationDialog(currentImage(), 0);
  EXPECT_EQ("16", imageInfoDef.items[4].valueText);
  EXPECT_EQ("77", imageInfoDef.items[1].valueText);
  EXPECT_EQ(1, recordedBeeps());
  EXPECT_EQ(50u, currentImage().image.height);
  EXPECT_EQ(8, currentImage().image.bitsPerSample);
}

// An image libtiff delivers at 16 bits shows them and keeps them; its
// polarity can still be corrected. Other images get the beep for 16.
TEST(ImageInfoDialog, SixteenBitsFromLibtiffAreTaken) {
  openImage(Start{.bits = 16});
  currentImage().image.reader = readerLibtiff;
  script({keep, keep, keep, keep, flip, keep, keep});
  imageInformationDialog(currentImage(), 0);
  EXPECT_EQ(0, recordedBeeps());
  EXPECT_EQ("16", imageInfoDef.items[4].valueText);
  EXPECT_EQ(16, currentImage().image.bitsPerSample);
  EXPECT_EQ(0, currentImage().image.photometric);
  EXPECT_EQ(200u, currentImage().image.bytesPerRow);
  EXPECT_EQ(200u, currentImage().rowBytesSize);
  EXPECT_TRUE(currentImage().imageOk);
}

TEST(ImageInfoDialog, EscLeavesTheImageAsRead) {
  openImage(Start());
  const uint16_t* before = currentImage().lineWindow[1];
  // height changed, then Esc on the (unchanged) width field cancels
  script({number("77"), {kLeft, kLeft, kEsc}});
  imageInformationDialog(currentImage(), 259);
  EXPECT_EQ(0u, pendingKeys());
  EXPECT_EQ(50u, currentImage().image.height);
  EXPECT_EQ(100u, currentImage().image.width);
  EXPECT_EQ(100u, currentImage().image.bytesPerRow);
  EXPECT_TRUE(currentImage().imageOk);
  EXPECT_EQ(before, currentImage().lineWindow[1]);  // the buffers untouched
  EXPECT_TRUE(imagetest::noticeLog().empty());
}

namespace {

// A backend that compares the screen with an expected dump at the first
// key the dialog waits for, and answers Esc.
const char* expectedScreen = "";
int comparisons = 0;  // screens compared since the case began
int compareThenEsc() {
  expectScreen("image", expectedScreen);
  ++comparisons;
  return kEsc;
}
void nothing() {}
void noTone(unsigned) {}
void noDelay(unsigned) {}
bool noKey() { return false; }
const ConsoleBackend comparingBackend = {nothing, noKey, compareThenEsc, noTone, nothing, noDelay, nothing};

}  // namespace

TEST(ImageInfoDialog, Screens) {
  struct Case {
    const char* expected;
    uint16_t tag;
    Start start;
  };
  Start bilevel;
  bilevel.bits = 1;
  bilevel.photometric = 0;
  for (const Case& c : {Case{"image_info_tag_259", 259, Start()}, Case{"image_info_confirm", 0, bilevel}}) {
    SCOPED_TRACE(c.expected);
    openImage(c.start);
    expectedScreen = c.expected;
    comparisons = 0;
    setConsoleBackend(&comparingBackend);
    imageInformationDialog(currentImage(), c.tag);
    startHeadlessConsole();
    // the dialog waited for one key, whose screen was compared, and the
    // Esc it got left the image as read
    EXPECT_EQ(1, comparisons);
    EXPECT_EQ(c.start.height, currentImage().image.height);
    EXPECT_EQ(c.start.width, currentImage().image.width);
    EXPECT_EQ(c.start.bits, currentImage().image.bitsPerSample);
    EXPECT_TRUE(currentImage().imageOk);
  }
}

TEST(ImageInfoDialog, ShownForForcedQuestionableAndNonTiff) {
  struct Case {
    const char* id;
    bool force, isTiff;
    uint16_t tag;
    bool shown;
  };
  for (const Case& c : {Case{"plain", false, true, 0, false}, Case{"forced", true, true, 0, true},
                        Case{"questionable", false, true, 259, true}, Case{"not-tiff", false, false, 0, true}}) {
    SCOPED_TRACE(c.id);
    app.settings.forceInspection = c.force;
    currentImage().image.isTiff = c.isTiff;
    currentImage().image.questionableTag = c.tag;
    EXPECT_EQ(c.shown, imageInformationWanted(currentImage(), app.settings));
  }
}

TEST(ImageInfoDialog, RawFileDescribedAndRead) {
  // a binary PGM is not a TIFF: 13 header bytes ("P5\n13 30\n255\n"), then
  // 30 rows of 13 grey bytes
  openImage(Start());
  currentImage().image.photometric = 1;  // the polarity as found before stays
  app.imageFileName = currentImage().fileName = imagetest::fixture("not-tiff.tif");
  readTiffHeader(currentImage());
  ASSERT_FALSE(currentImage().image.isTiff);
  ASSERT_TRUE(currentImage().imageOk);
  ASSERT_TRUE(imageInformationWanted(currentImage(), app.settings));
  ASSERT_TRUE(allocateImageBuffers(currentImage(), nullptr));  // as an image is opened, for the sizes read: none
  script({number("30"), number("13"), number("13"), number("8"), keep, keep, keep});
  imageInformationDialog(currentImage(), currentImage().image.questionableTag);
  EXPECT_EQ(0u, pendingKeys());
  ASSERT_TRUE(currentImage().imageOk);
  EXPECT_EQ(13u, currentImage().image.bytesPerRow);
  EXPECT_NE(nullptr, currentImage().lineWindow[1]);

  imagetest::Pnm pnm = imagetest::readPnm(app.imageFileName);
  ASSERT_EQ(13 * 30, int(pnm.data.size()));
  ASSERT_TRUE(beginImagePass(currentImage()));
  for (int row = 0; row < 30; ++row) {
    ASSERT_TRUE(readImageLine(currentImage(), currentImage().lineWindow[2])) << row;
    for (int x = 0; x < 13; ++x) ASSERT_EQ(pnm.data[std::size_t(row * 13 + x)], currentImage().lineWindow[2][x + 1]);
  }
  closeImageFile(currentImage());
}

TEST(ImageInfoDialog, RawFileNotDescribedIsGivenUp) {
  // Esc: nothing of the image changes, but a file that is not a TIFF has no
  // rows to measure, so File comes next
  openImage(Start());
  app.imageFileName = currentImage().fileName = imagetest::fixture("not-tiff.tif");
  readTiffHeader(currentImage());
  ASSERT_TRUE(allocateImageBuffers(currentImage(), nullptr));
  script({number("30"), {kEsc}});
  imageInformationDialog(currentImage(), 0);
  EXPECT_EQ(0u, pendingKeys());
  EXPECT_EQ(0u, currentImage().image.height);
  EXPECT_FALSE(currentImage().imageOk);
  EXPECT_EQ(nullptr, currentImage().lineWindow[1]);
  EXPECT_EQ(nullptr, currentImage().rowBytes);
}

TEST(ImageInfoDialog, RowThatNoLongerFitsIsTheSorryBox) {
  // Esc in the box: the image is given up and File comes next
  struct Case {
    const char* id;
    std::string width;
    std::size_t heapLimit;
  };
  for (const Case& c : {Case{"longer-than-32759-bytes", "40000", 0}, Case{"heap-too-small", "5000", 8000}}) {
    SCOPED_TRACE(c.id);
    openImage(Start());
    setHeapLimit(c.heapLimit);
    script({keep, number(c.width), keep, keep, keep, keep, keep});
    pushKey(kEsc);  // in the " Sorry! " box
    imageInformationDialog(currentImage(), 0);
    setHeapLimit(0);
    EXPECT_EQ(0u, pendingKeys());
    EXPECT_FALSE(currentImage().imageOk);
    EXPECT_FALSE(app.imageLoaded);
    EXPECT_EQ(nullptr, currentImage().lineWindow[1]);
    EXPECT_EQ(nullptr, currentImage().rowBytes);
    EXPECT_EQ(0u, currentImage().rowBytesSize);
    EXPECT_EQ(1, openWindowCount());
  }
}

TEST(ImageInfoDialogDeathTest, SorryBoxEndsTheProgramOnAnyOtherKey) {
  EXPECT_EXIT(
      {
        openImage(Start());
        script({keep, number("40000"), keep, keep, keep, keep, keep});
        pushKey(kEnter);
        imageInformationDialog(currentImage(), 0);
      },
      ::testing::ExitedWithCode(0), "");
  // the box as it waits: the width line and the Esc line of code 1
  EXPECT_EXIT(
      {
        openImage(Start());
        script({keep, number("40000"), keep, keep, keep, keep, keep});
        imageInformationDialog(currentImage(), 0);
      },
      ::testing::ExitedWithCode(headlessKeysExhaustedStatus),
      "Sorry!.*\n.*Image width exceeds available memory\\..*\n(.*\n){3}.*<ESC> to use a different image file\\.");
}
