// The analysis of one image as the interactive program shows it: the
// driver's screen hooks and what the shell does with the driver's verdict.
//
// Text mode: a progress window at the foot of the screen (columns 19 to 62,
// rows 22 to 24) whose row of 40 light shades fills with solid blocks as
// the lines are tracked; the keyboard is polled between rows (Esc drops the
// rest of the batch, the Right arrow this image, a quit key ends the
// program, any other key beeps); at the end the screen is cleared and the
// image's summary written from column 3, row 4, where it stays under the
// menu bar. With graphics during analysis the image area of the graphics
// screen takes the progress window's place.
#pragma once

#include "analysis/driver.h"

// Analyses the current image (header read, buffers allocated) with the
// output files in force, and acts on the verdict: an abandoned batch frees
// the rest of the file list and stops the automatic advance; a quit key
// ends the program. Returns the driver's outcome.
AnalysisOutcome analyzeOnScreen();

// The thresholds Otsu's method gives the current image with the polarity
// its analysis will have (the inversion of Preferences applied); false for
// a bilevel image or one that cannot be read. The threshold dialog's hook.
bool otsuWithPolarity(uint16_t* lower, uint16_t* upper);

// The progress marks for an image of `height` rows: a solid block is due
// when the line about to be tracked is a multiple of height / 40 + 1; none
// for images of at most 40 rows. At most 40 appear.
bool progressMarkDue(uint32_t height, uint32_t line);
