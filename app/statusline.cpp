#include "app/statusline.h"

#include <cmath>

#include "core/state.h"
#include "report/reports.h"
#include "platform/console/console.h"
#include "ui/screen.h"
#include "ui/windows.h"

namespace {

constexpr uint8_t statusAttr = 0x30;  // black on cyan, apart from the menu bar's green
constexpr std::size_t statusWidth = 80;
constexpr double cmPerInch = 2.54;

std::string resolutionText(const ImageInfo& image) {
  if (image.resolutionUnit != "cm" || !(image.xResolution > 0)) return "no resolution";
  return std::to_string(long(std::lround(image.xResolution * cmPerInch))) + " dpi";
}

// The thresholds as the next analysis takes them: 500 stands for none chosen.
std::string thresholdText(const ImageInfo& image, const Settings& s) {
  if (image.bitsPerSample == 1) return "bilevel";
  if (s.upperThreshold == 500 && s.lowerThreshold == 500) return "thresholds by Otsu";
  return "thresholds " + std::to_string(s.lowerThreshold) + " to " + std::to_string(s.upperThreshold);
}

}  // namespace

std::string statusLineText() {
  if (!app.imageLoaded || !app.imageOk) return "No image chosen: File picks one";
  const ImageInfo& image = app.image;
  std::string text = lineSafeName(currentImageName());
  if (app.fileCount > 1) text += " (" + std::to_string(app.fileIndex) + " of " + std::to_string(app.fileCount) + ")";
  text += "  " + std::to_string(image.width) + " x " + std::to_string(image.height) + ", " +
          std::to_string(image.bitsPerSample) + "-bit, " + resolutionText(image) + "  " +
          thresholdText(image, app.settings);
  return text.size() > statusWidth - 2 ? text.substr(0, statusWidth - 2) : text;
}

void drawStatusLine() {
  // drawn over the whole screen's row 2 whichever window is current (the
  // menu bar's is one row high)
  WindowState kept;
  saveWindowState(kept);
  setWindow(1, 1, int(statusWidth), 25);
  const std::string text = " " + statusLineText();
  writeText(1, 2, text, statusAttr);
  fillCells(1 + int(text.size()), 2, int(statusWidth - text.size()), ' ', statusAttr);
  restoreWindowState(kept);
}
