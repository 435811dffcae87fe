// What filum-batch judges of each image besides its measures: where its
// resolution comes from and whether a scanner wrote it, which side of
// Otsu's split is the object, and the warnings of numbers that are likely
// wrong (an object over half the image, thresholds that select nothing,
// classes too close to tell apart). Each warning has a short flag for the
// per-image CSV file.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/autothreshold.h"
#include "cli/options.h"

// A warning: its text, on standard error and in the manifest, and its flag.
struct ImageWarning {
  std::string text;
  const char* flag = "";
};

// ---- the resolution ----------------------------------------------------------------

// Whether a resolution in dots per inch is a default no scanner writes: 72
// or 96, within 1 dpi so that 28 and 38 pixels per cm, their roundings, are
// too.
bool defaultResolution(double dotsPerInch);

// Settles the pass's image's resolution (pass.image) by the options and
// says where it came from: "file", "--dpi", "--set-dpi" or "none" (the
// image is measured in pixels). A resolution the file gives but no scanner
// writes, or a PNG or JPEG without one unless --dpi gives it, is told by
// *warning (flag "resolution"); its text is empty otherwise.
const char* settleResolution(ImagePass& pass, const BatchOptions& options, ImageWarning* warning);

// ---- the polarity ------------------------------------------------------------------

struct OtsuChoice {
  bool chosen = false;     // the thresholds came from the split (a bilevel image has none)
  std::string polarity;    // "dark" or "light": the object's side in the image as stored; '' no split
  std::string from;        // what chose it: "border", "--polarity", "--invert" or "settings" (inverted images)
  double separation = 0;   // binary/otsu.h's classSeparation of the split
  bool borderIsObject = false;  // the border's mean lies on the object's side
};

// The pass's image's thresholds by Otsu's method (pass.settings), the side
// as the options say, of the pixels the mask keeps (nullptr: all). false:
// no thresholds (a bilevel image, or one that cannot be opened).
bool chooseOtsuThresholds(ImagePass& pass, const BatchOptions& options, OtsuChoice* choice, const RowMask* mask = nullptr);

// The screen summary's line of the side chosen ("  Objects = dark (the
// border is light)"), with its line end.
std::string polarityLine(const OtsuChoice& choice);

// ---- the warnings --------------------------------------------------------------------

// The warnings of a split: classes too close to tell apart, a border on
// the object's side when a polarity was given. Empty texts for none.
ImageWarning closeClassesWarning(const OtsuChoice& choice);
ImageWarning borderWarning(const OtsuChoice& choice);

// The object's pixels (selected, counting those the size filters ignored)
// over half of the pixels analysed.
ImageWarning largeObjectWarning(int64_t objectPixels, uint64_t pixels, const std::string& where);
