#include "graphics/thresholddialog.h"

#include <string>

#include "binary/otsu.h"
#include "binary/thresholds.h"
#include "core/state.h"
#include "graphics/display.h"
#include "graphics/graphicsdialog.h"
#include "graphics/highlight.h"
#include "image/imagepass.h"
#include "platform/console/console.h"
#include "platform/screen/graphics.h"
#include "ui/windows.h"

DialogDef thresholdDef = {
    " Threshold Information ", 12, 7, 52, 16, 1, 3, 0, false,
    "Enter Threshold values for the Image:", 2, 1,
    {{
        {},
        {"Upper Threshold (0..255):", "", kindWhole, 2, 3, 28, 3, 5},
        {"Lower Threshold (0..255):", "", kindWhole, 2, 5, 28, 5, 5},
        {" OK ", " OK ", kindPlain, 2, 7, 2, 7, 4},
    }},
};

namespace {

// The highlighting shows 4-bit and 8-bit levels; a 16-bit image (from
// libtiff) has its thresholds typed on its own scale.
bool highlightWanted() {
  return currentImage().imageOk && app.imageLoaded && app.settings.graphicsDuringAnalysis && currentImage().image.bitsPerSample > 1 &&
         currentImage().image.bitsPerSample <= 8;
}

void typeThresholds(uint8_t bitsPerSample) {
  const uint16_t maxValue = thresholdMaximum(bitsPerSample);
  const std::string range = "(0.." + std::to_string(maxValue) + "):";
  DialogItem& upper = thresholdDef.items[1];
  DialogItem& lower = thresholdDef.items[2];
  upper.label = "Upper Threshold " + range;
  lower.label = "Lower Threshold " + range;
  dialogWords[1] = app.settings.upperThreshold;
  dialogWords[2] = app.settings.lowerThreshold;
  for (;;) {
    upper.valueText = std::to_string(dialogWords[1]);
    lower.valueText = std::to_string(dialogWords[2]);
    thresholdDef.currentItem = 1;
    thresholdDef.done = false;
    drawDialog(thresholdDef);
    runDialog(thresholdDef);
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

void thresholdDialog() {
  // thresholds still at their start value (500) take the defaults of the depth
  thresholdsForDepth(currentImage().image.bitsPerSample, &app.settings.upperThreshold, &app.settings.lowerThreshold);
  if (highlightWanted()) enterGraphics(app.settings.graphicsDuringAnalysis);
  if (highlightWanted() && graphicsShown()) {
    app.graphicsActive = true;
    highlightThresholds();
    leaveGraphics();
    return;
  }
  typeThresholds(currentImage().image.bitsPerSample);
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
  otsuThresholds(histogram, currentImage().image.bitsPerSample, &lower, &upper);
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
  h.scale = levelScale(currentImage().image.bitsPerSample);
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
  app.displayScale = computeDisplayScale(currentImage().image.width, currentImage().image.height, 748, app.screenMaxY);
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
