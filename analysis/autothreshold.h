// The automatic threshold: a first streaming pass over the current image's
// rows fills its histogram and the mean of its border, and Otsu's method
// (binary/otsu.h) splits it. The image must be open for an analysis
// (image/imagepass.h); the pass leaves its file closed, the analysis
// opens it again. Memory: the histogram (512 KB, allocated for the call)
// and slot 1 of the line window as the row buffer.
#pragma once

#include <cstdint>

#include "binary/otsu.h"
#include "binary/rowmask.h"
#include "image/imagepass.h"

// What the first pass found, on the scale the rows are delivered in (after
// any inversion).
struct OtsuSplit {
  bool split = false;     // the histogram held two values or more
  uint32_t level = 0;     // the classes are the values <= level and > level
  SplitClasses classes;   // split: the two classes
  double borderMean = 0;  // the mean of the image's border pixels
};

// The split of the pass's image. false, with *split unchanged, for a
// bilevel image (it has no thresholds) or when the image cannot be opened;
// a file that ends early is measured on the rows found (the analysis then
// reports the shortfall); its last row read is the border's last. With a
// mask only the pixels it keeps are counted, and the border is its
// region's frame.
bool otsuSplitOfImage(ImagePass& pass, OtsuSplit* split, const RowMask* mask = nullptr);

// The thresholds that make the dark side of the pass's image's split the
// object (binary/otsu.h's otsuThresholds); false as otsuSplitOfImage.
bool otsuThresholdsOfImage(ImagePass& pass, uint16_t* lower, uint16_t* upper);
