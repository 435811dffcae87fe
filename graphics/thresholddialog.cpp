#include "graphics/thresholddialog.h"

#include <string>

#include "binary/otsu.h"
#include "binary/thresholds.h"
#include "core/settings.h"
#include "core/state.h"
#include "graphics/display.h"
#include "graphics/graphicsdialog.h"
#include "graphics/highlight.h"
#include "platform/console/console.h"
#include "platform/screen/graphics.h"
#include "ui/windows.h"

DialogDef thresholdDef = {
    " Threshold Information ", 12, 7, 52, 16, 1, 4, 0, false,
    "Enter Threshold values for the Image:", 2, 1,
    {{
        {},
        {"Upper Threshold (0..255):", "", kindWhole, 2, 3, 28, 3, 5},
        {"Lower Threshold (0..255):", "", kindWhole, 2, 5, 28, 5, 5},
        {"", " Otsu ", kindButton, 2, 7, 2, 7, 6, 0, 0, "Enter: the split of Otsu's method"},
        {" OK ", " OK ", kindPlain, 12, 7, 12, 7, 4},
    }},
};

bool (*imageOtsuThresholds)(uint16_t* lower, uint16_t* upper) = nullptr;

namespace {

// The highlighting shows 4-bit and 8-bit levels; a 16-bit image (from
// libtiff) has its thresholds typed on its own scale.
bool highlightWanted() {
  return app.imageOk && app.imageLoaded && app.settings.graphicsDuringAnalysis && app.image.bitsPerSample > 1 &&
         app.image.bitsPerSample <= 8;
}

const char* const typedHeader = "Enter Threshold values for the Image:";

// The Otsu button: the fields take the image's Otsu thresholds, and the
// dialog is drawn again with them; with no image to split, the bottom line
// says so.
void otsuIntoFields() {
  uint16_t lower = 0, upper = 0;
  const bool found = imageOtsuThresholds != nullptr && app.imageOk && app.imageLoaded &&
                     app.image.bitsPerSample > 1 && imageOtsuThresholds(&lower, &upper);
  if (found) {
    dialogWords[1] = upper;
    dialogWords[2] = lower;
    thresholdDef.items[1].valueText = std::to_string(upper);
    thresholdDef.items[2].valueText = std::to_string(lower);
  }
  if (!found) {
    beep();
    thresholdDef.header = "No grey image open: nothing to split.";
  }
  drawDialog(thresholdDef);
  thresholdDef.header = typedHeader;
}

void typeThresholds(uint8_t bitsPerSample) {
  const uint16_t maxValue = thresholdMaximum(bitsPerSample);
  const std::string range = "(0.." + std::to_string(maxValue) + "):";
  DialogItem& upper = thresholdDef.items[1];
  DialogItem& lower = thresholdDef.items[2];
  upper.label = "Upper Threshold " + range;
  lower.label = "Lower Threshold " + range;
  for (DialogItem* item : {&upper, &lower}) {
    item->low = 0;
    item->high = maxValue;
    item->note = "Object pixels: from lower to upper";
  }
  dialogWords[1] = app.settings.upperThreshold;
  dialogWords[2] = app.settings.lowerThreshold;
  for (;;) {
    upper.valueText = std::to_string(dialogWords[1]);
    lower.valueText = std::to_string(dialogWords[2]);
    thresholdDef.currentItem = 1;
    thresholdDef.done = false;
    drawDialog(thresholdDef);
    runDialog(thresholdDef);
    while (thresholdDef.currentItem < thresholdDef.itemCount) {
      // the Otsu button: its thresholds in the fields, then on past it
      closeWindow();
      otsuIntoFields();
      runDialog(thresholdDef);
    }
    closeWindow();
    if (dialogWords[1] <= maxValue && dialogWords[2] <= maxValue) break;
    beep();
  }
  // lower above upper is accepted: it selects no pixel
  if (thresholdDef.exitKey != keyEscape) {
    app.settings.upperThreshold = dialogWords[1];
    app.settings.lowerThreshold = dialogWords[2];
  }
}

}  // namespace

namespace {

// Thresholds not chosen yet start from the image's Otsu split, as the
// analysis would take them; false when there is none to take.
bool startFromOtsu(uint16_t* lower, uint16_t* upper) {
  Settings& s = app.settings;
  if (!thresholdsUnchosen(s.upperThreshold, s.lowerThreshold) || imageOtsuThresholds == nullptr || !app.imageOk ||
      !app.imageLoaded || app.image.bitsPerSample <= 1 || !imageOtsuThresholds(lower, upper))
    return false;
  s.lowerThreshold = *lower;
  s.upperThreshold = *upper;
  return true;
}

void chooseThresholds() {
  if (highlightWanted()) enterGraphics(app.settings.graphicsDuringAnalysis);
  if (highlightWanted() && graphicsShown()) {
    app.graphicsActive = true;
    highlightThresholds();
    leaveGraphics();
    return;
  }
  typeThresholds(app.image.bitsPerSample);
}

}  // namespace

void thresholdDialog() {
  uint16_t otsuLower = 0, otsuUpper = 0;
  const bool fromOtsu = startFromOtsu(&otsuLower, &otsuUpper);
  // thresholds still at their start value (500) take the defaults of the depth
  thresholdsForDepth(app.image.bitsPerSample, &app.settings.upperThreshold, &app.settings.lowerThreshold);
  chooseThresholds();
  // the Otsu split left as it was: each image keeps getting its own
  Settings& s = app.settings;
  if (fromOtsu && s.lowerThreshold == otsuLower && s.upperThreshold == otsuUpper)
    s.lowerThreshold = s.upperThreshold = unchosenThreshold;
}

// ---- threshold by highlighting ------------------------------------------------------

namespace {

// The keyboard during the drawing: a quit key ends the program, any other
// key beeps (getKey has already beeped for a key it refused) and the
// drawing goes on.
void pollDuringDrawing() {
  if (!keyPressed()) return;
  uint8_t key = getKey();
  if (key == keyQuit) exitProgram();
  if (key != keyNone) beep();
}

// "O": the selection Otsu's method makes of the pass's histogram (its dark
// side), shown at once. false when the image has a single grey level.
bool selectOtsu(const LevelScale& scale, HighlightState& sel) {
  static GreyHistogram histogram;  // 512 KB: static
  const ValueCounts& counts = lastPassValueCounts();
  for (std::size_t v = 0; v < counts.size(); ++v) histogram.counts[v] = counts[v];
  uint16_t lower = 0, upper = 0;
  otsuThresholds(histogram, app.image.bitsPerSample, &lower, &upper);
  if (lower > upper) return false;
  // values to display levels, as the selection starts
  if (scale.fourBit) {
    sel.lower = lower + 1;
    sel.upper = upper + 1;
  } else {
    sel.lower = lower == 0 ? 1 : lower;
    sel.upper = upper >= 254 ? 254 : upper;
  }
  for (int i = 1; i <= scale.maxLevel; ++i) levelColor(i, i * scale.levelStep);
  for (int i = sel.lower; i <= sel.upper; ++i) highlightLevel(i);
  return true;
}

// One key of the loop; false when the loop ends (Enter or Esc).
bool applyKey(uint8_t key, const LevelScale& scale, HighlightState& sel) {
  const int maxLevel = scale.maxLevel, step = scale.levelStep;
  switch (key) {
    case keyRight:
      if (sel.lower <= 1) break;
      highlightLevel(--sel.lower);
      return true;
    case keyLeft:
      if (sel.lower >= sel.upper || sel.lower >= maxLevel) break;
      levelColor(sel.lower, sel.lower * step);
      ++sel.lower;
      return true;
    case keyPrevious:
      if (sel.upper >= maxLevel || sel.upper >= 254) break;
      highlightLevel(++sel.upper);
      return true;
    case keyNext:
      if (sel.upper <= sel.lower || sel.upper <= scale.minUpper) break;
      levelColor(sel.upper, sel.upper * step);
      --sel.upper;
      return true;
    case keyQuit:
      exitProgram();
    case keyEnter:
    case keyEscape:
      return false;
    case keyNone:
      return true;  // refused by getKey, which has beeped
    case 'O':
    case 'o':
      if (!selectOtsu(scale, sel)) break;
      return true;
    default:
      if (key >= '6' && key <= '9') {
        highlightColor = uint8_t(key - '5');
      } else if (key == '0') {
        highlightColor = 5;
      } else if (key >= '1' && key <= '5') {
        paletteStyle = uint8_t(key - '0');
        for (int i = 1; i < sel.lower; ++i) levelColor(i, i * step);
        for (int i = sel.upper + 1; i <= maxLevel; ++i) levelColor(i, i * step);
        return true;
      } else {
        break;
      }
      for (int i = sel.lower; i <= sel.upper; ++i) highlightLevel(i);
      return true;
  }
  beep();
  return true;
}

}  // namespace

bool beginHighlight(HighlightState& h) {
  const Settings& s = app.settings;
  h.scale = levelScale(app.image.bitsPerSample);
  h.keptLower = s.lowerThreshold;
  h.keptUpper = s.upperThreshold;
  if (h.scale.fourBit) {
    h.lower = h.keptLower + 1;
    h.upper = h.keptUpper + 1;
  } else {
    h.lower = h.keptLower == 0 ? 1 : h.keptLower;
    h.upper = h.keptUpper == app.maxColor ? 254 : h.keptUpper;
  }
  clearDevice();
  readPalette(0, 256, h.saved);
  buildWorkPalette(h.scale, h.lower, h.upper);
  writePalette(0, 256, workPalette);
  app.displayScale = computeDisplayScale(app.image.width, app.image.height, 748, app.screenMaxY);
  drawSidePanel(h.scale, app.screenMaxX, app.screenMaxY);
  bool shown = drawImagePass(h.scale, app.displayScale, app.screenMaxX, app.screenMaxY, h.histogram,
                             pollDuringDrawing);
  drawHistogram(h.scale, h.histogram, app.screenMaxX, app.screenMaxY);
  if (shown) drawSelection(h.scale, h.lower, h.upper, h.histogram, app.screenMaxX, app.screenMaxY);
  return shown;
}

void runHighlightKeys(HighlightState& h) {
  uint8_t key = 0;
  bool more = true;
  while (more) {
    key = getKey();
    more = applyKey(key, h.scale, h);
    writePalette(0, 256, workPalette);
    if (more) drawSelection(h.scale, h.lower, h.upper, h.histogram, app.screenMaxX, app.screenMaxY);
  }
  Settings& s = app.settings;
  if (key != keyEnter) {
    s.lowerThreshold = h.keptLower;
    s.upperThreshold = h.keptUpper;
  } else if (h.scale.fourBit) {
    s.lowerThreshold = uint16_t(h.lower - 1);
    s.upperThreshold = uint16_t(h.upper - 1);
  } else {
    s.lowerThreshold = uint16_t(h.lower == 1 ? 0 : h.lower);
    s.upperThreshold = uint16_t(h.upper == 254 ? 255 : h.upper);
  }
}

void endHighlight(const HighlightState& h) {
  clearDevice();
  writePalette(0, 256, h.saved);
}

void highlightThresholds() {
  static HighlightState h;  // the histogram and the saved registers: 2 KB
  if (beginHighlight(h)) runHighlightKeys(h);
  endHighlight(h);
}
