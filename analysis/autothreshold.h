// The automatic threshold: a first streaming pass over the current image's
// rows fills its histogram, and Otsu's method (binary/otsu.h) splits it,
// the dark side being the object. The image must be open for an analysis
// (image/imagepass.h); the pass leaves its file closed, the analysis
// opens it again. Memory: the histogram (512 KB, allocated for the call)
// and slot 1 of the line window as the row buffer.
#pragma once

#include <cstdint>

#include "image/imagepass.h"

// The thresholds Otsu's method gives the pass's image, on the scale its
// rows are delivered in (after any inversion). false, with nothing
// changed, for a bilevel image (it has no thresholds) or when the image
// cannot be opened; a file that ends early is measured on the rows found
// (the analysis then reports the shortfall).
bool otsuThresholdsOfImage(ImagePass& pass, uint16_t* lower, uint16_t* upper);
