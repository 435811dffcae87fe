// The threshold scale of each depth, and the thresholds that replace values
// not yet chosen for it, as the threshold dialog replaces them when first
// used and as filum-batch applies them to each image:
//   4 bits (darkness): 0 to 15; above 15 the upper becomes 10, the lower 8
//   16 bits: 0 to 65535; the start values (both 500) become 51400 and
//            14135, 200 and 55 scaled by 257 (the same fractions of the range)
//   any other depth: 0 to 255; above 255 the upper becomes 200, the lower 55
#pragma once

#include <cstdint>

// The highest threshold of an image of this depth.
uint16_t thresholdMaximum(uint8_t bitsPerSample);

// Replaces thresholds not yet chosen for this depth.
void thresholdsForDepth(uint8_t bitsPerSample, uint16_t* upper, uint16_t* lower);

// Both thresholds still at their start value (500): none has been chosen.
bool thresholdsUnchosen(uint16_t upper, uint16_t lower);
