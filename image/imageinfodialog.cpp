#include "image/imageinfodialog.h"

#include <cstdio>
#include <string>

#include "core/notices.h"
#include "image/imagepass.h"
#include "image/tiffheader.h"
#include "ui/memorystop.h"
#include "ui/screen.h"
#include "ui/windows.h"

DialogDef imageInfoDef = {
    .title = " Image File Information ",
    .x1 = 13, .y1 = 6, .x2 = 67, .y2 = 24,
    .currentItem = 1,
    .itemCount = 7,
    .header = "",  // set at every call
    .headerX = 2, .headerY = 1,
    .items = {{
        {},
        {.label = "Image Height (pixels):", .valueText = "", .kind = kindWhole,
         .labelX = 2, .labelY = 4, .fieldX = 26, .fieldY = 4, .fieldWidth = 5},
        {.label = "Image Width (pixels):", .valueText = "", .kind = kindWhole,
         .labelX = 2, .labelY = 6, .fieldX = 25, .fieldY = 6, .fieldWidth = 5},
        {.label = "Image Header (bytes):", .valueText = "", .kind = kindWhole,
         .labelX = 2, .labelY = 8, .fieldX = 25, .fieldY = 8, .fieldWidth = 5},
        {.label = "Number of bits/pixel (1, 4, 8, or 24):", .valueText = "", .kind = kindWhole,
         .labelX = 2, .labelY = 10, .fieldX = 42, .fieldY = 10, .fieldWidth = 3},
        {.label = "Positive (0=black) or Negative (0=white)?", .valueText = "", .kind = kindToggle,
         .labelX = 2, .labelY = 12, .fieldX = 45, .fieldY = 12, .fieldWidth = 8},
        {.label = "B/W (binary or grey), or RGB Color?", .valueText = "", .kind = kindToggle,
         .labelX = 2, .labelY = 14, .fieldX = 39, .fieldY = 14, .fieldWidth = 3},
        {.label = " OK ", .valueText = " OK ", .kind = kindPlain,
         .labelX = 25, .labelY = 16, .fieldX = 25, .fieldY = 16, .fieldWidth = 4},
    }},
};

namespace {

// item numbers, which are also the indices of their value stores
enum : int { itemHeight = 1, itemWidth = 2, itemHeader = 3, itemDepth = 4, itemPolarity = 5, itemColour = 6 };

// A whole-number field holds 0 to 65535. A larger value (a first strip far
// into the file) is shown as 65535 and kept as read unless the user types
// another number: cutting it to 16 bits would point at other bytes.
constexpr uint32_t largestShown = 65535;

uint16_t shownWord(uint32_t value) { return uint16_t(value > largestShown ? largestShown : value); }

uint32_t takenWord(uint32_t asRead, int item) {
  return dialogWords[item] == shownWord(asRead) ? asRead : dialogWords[item];
}

// The polarity toggle shows 0 and 1 as they are; any other value shows as
// the line reader treats it: negative at 4 bits, positive at 1 and 8.
uint8_t polarityState(const ImageInfo& image) {
  const uint8_t low = uint8_t(image.photometric & 0xFF);
  if (low <= 1) return low;
  return image.bitsPerSample == 4 ? 0 : 1;
}

bool depthAccepted(uint16_t bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24; }

void setHeaderLine(uint16_t questionableTag) {
  if (questionableTag == 0) {
    imageInfoDef.header = "Confirm the following information for file:";
  } else {
    char text[64];
    std::snprintf(text, sizeof text, "Questionable TIFF tag %3u for file:", unsigned(questionableTag));
    imageInfoDef.header = text;
  }
}

void fillStores(const ImageInfo& image) {
  dialogWords[itemHeight] = shownWord(image.height);
  dialogWords[itemWidth] = shownWord(image.width);
  dialogWords[itemHeader] = shownWord(image.headerBytes);
  dialogWords[itemDepth] = image.bitsPerSample;
  dialogToggles[itemPolarity] = {polarityState(image), {"Negative", "Positive"}};
  dialogToggles[itemColour] = {uint8_t(image.colorMode == colorRGB ? 1 : 0), {"B/W", "RGB"}};
}

// The texts shown for the stores' values (the numbers as entered when the
// dialog comes back after a refused depth).
void fillValueTexts() {
  for (int item = itemHeight; item <= itemDepth; ++item)
    imageInfoDef.items[item].valueText = std::to_string(dialogWords[item]);
  for (int item = itemPolarity; item <= itemColour; ++item)
    imageInfoDef.items[item].valueText = dialogToggles[item].stateText[dialogToggles[item].state];
}

// One showing of the dialog; false when it was cancelled.
bool runOnce() {
  fillValueTexts();
  imageInfoDef.currentItem = 1;
  imageInfoDef.done = false;
  drawDialog(imageInfoDef);
  writeText(2, 2, currentImageName(), 0x0F);
  runDialog(imageInfoDef);
  closeWindow();
  return imageInfoDef.exitKey != keyEscape;
}

void takeValues(ImageInfo& image) {
  image.height = takenWord(image.height, itemHeight);
  image.width = takenWord(image.width, itemWidth);
  image.headerBytes = takenWord(image.headerBytes, itemHeader);
  image.bitsPerSample = uint8_t(dialogWords[itemDepth]);
  image.photometric = dialogToggles[itemPolarity].state;
  image.colorMode = dialogToggles[itemColour].state;
  if (dialogWords[itemDepth] == 24) {
    image.bitsPerSample = 8;
    image.colorMode = colorRGB;
  }
  // pixels a byte: 8 at 1 bit, 2 at 4 bits, 1 at 8 bits; two bytes a pixel at 16
  const uint32_t perByte = image.bitsPerSample > 8 ? 0 : 8u / image.bitsPerSample;
  image.bytesPerRow = perByte == 0 ? uint32_t(uint64_t(image.width) * image.bitsPerSample / 8)
                                   : uint32_t((uint64_t(image.width) + perByte - 1) / perByte);
}

}  // namespace

bool imageInformationWanted(const ImagePass& pass, const Settings& settings) {
  return settings.forceInspection || pass.image.questionableTag != 0 || !pass.image.isTiff;
}

// The sizes have changed: the buffers are allocated again for them. A row
// that no longer fits (wider than the widest image, longer than 32759
// bytes, or more than the heap gives) is the " Sorry! " box with code 1;
// back from it with Esc, the image is given up and another one is chosen.
static void reallocateBuffers(ImagePass& pass) {
  // the rows of the widest image the line buffers accept; at 1 bit a wider
  // image's row is short, so the width is checked too
  constexpr uint32_t longestRow = 32759;
  if (pass.image.width <= maxImageWidth && pass.image.bytesPerRow <= longestRow && allocateImageBuffers(pass, nullptr))
    return;
  releaseImageBuffers(pass);
  outOfMemoryStop(stopImageWidth);
  pass.imageOk = false;
}

void imageInformationDialog(ImagePass& pass, uint16_t questionableTag) {
  ImageInfo& image = pass.image;
  setHeaderLine(questionableTag);
  fillStores(image);
  for (;;) {
    if (!runOnce()) {
      // Esc: the image as read. A file that is not a TIFF and was not
      // described has no rows to measure: it is given up, so that File
      // comes next rather than an analysis of nothing.
      if (!image.isTiff) {
        pass.imageOk = false;
        releaseImageBuffers(pass);
      }
      return;
    }
    // an image libtiff decodes keeps the depth it is delivered in (16 bits)
    if (depthAccepted(dialogWords[itemDepth]) ||
        (image.reader == readerLibtiff && dialogWords[itemDepth] == image.bitsPerSample))
      break;
    beep();
  }
  takeValues(image);
  if (image.colorMode == colorRGB) {
    // refused as an RGB header is: a row of three samples a pixel would be
    // measured as grey bytes
    image.questionableTag = tagPhotometric;
    pass.imageOk = false;
    releaseImageBuffers(pass);
    showNotice(noticeTiffTag, tagPhotometric, 1);
    return;
  }
  reallocateBuffers(pass);
}
