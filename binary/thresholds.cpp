/*
 * Gives each depth its threshold scale and puts usable defaults in place of values that do not fit
 * it.
 */
#include "binary/thresholds.h"

#include "core/settings.h"  // unchosenThreshold

bool thresholdsUnchosen(uint16_t upper, uint16_t lower) {
  return upper == unchosenThreshold && lower == unchosenThreshold;
}

uint16_t thresholdMaximum(uint8_t bitsPerSample) {
  return bitsPerSample == 4 ? 15 : bitsPerSample == 16 ? 65535 : 255;
}

void thresholdsForDepth(uint8_t bitsPerSample, uint16_t* upper, uint16_t* lower) {
  if (bitsPerSample == 4) {
    // Each threshold is judged by itself at this depth: 500 and 500 become 10 and 8, but an upper
    // of 500 with a lower of 3 becomes 10 and keeps the 3.
    if (*upper > 15) *upper = 10;
    if (*lower > 15) *lower = 8;
  } else if (bitsPerSample == 16) {
    // every value is on this scale: only the untouched start values are replaced
    if (*upper == unchosenThreshold && *lower == unchosenThreshold) {
      *upper = 200 * 257;
      *lower = 55 * 257;
    }
  } else {
    if (*upper > 255) *upper = 200;
    if (*lower > 255) *lower = 55;
  }
}
