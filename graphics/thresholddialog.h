// The Threshold menu item: the two grey-level thresholds
// (app.settings.lowerThreshold and upperThreshold; a pixel is an object
// pixel when its value lies between them, both included), chosen by sight
// on the graphics screen or typed into the " Threshold Information "
// dialog.
//
// Entry point for the menu loop: thresholdDialog(). With an image open
// (imageOk and imageLoaded), graphicsDuringAnalysis on and a grey image
// (bitsPerSample above 1) it starts or re-enters graphics and runs
// highlightThresholds; afterwards the screen is back in text mode and the
// caller repaints it (close the top window, text attribute 1Eh, clear, menu
// bar). Otherwise, or when graphics cannot start, it shows the text dialog.
//
// Keys of the highlighting: Up/Shift-Tab and Down/Tab move the upper
// threshold, Right and Left the lower one (Right lowers it), 1 to 5 choose
// the palette, 6 to 0 the highlight colour, Enter accepts, Esc restores the
// thresholds, a quit key ends the program.
#pragma once

#include "graphics/highlight.h"
#include "ui/dialog.h"

// The text dialog's form (items 1 upper and 2 lower threshold, 3 the
// " Otsu " button, 4 OK).
extern DialogDef thresholdDef;

// The thresholds Otsu's method gives the current image, with the polarity
// its analysis will have; false when there are none (no grey image open).
// Installed by the program (the analysis layer computes them); nullptr:
// the Otsu button only says that it has nothing to split.
extern bool (*imageOtsuThresholds)(uint16_t* lower, uint16_t* upper);

void thresholdDialog();

// The graphics part: the image with its histogram and legend, the key
// loop; works on the thresholds in app.settings. Expects the graphics
// screen shown; leaves it cleared, with the registers as they were found.
void highlightThresholds();

// highlightThresholds in its three steps, for tests that look at the screen
// between them.
struct HighlightState {
  LevelScale scale{};
  int lower = 0, upper = 0;                 // the selection in display levels
  uint16_t keptLower = 0, keptUpper = 0;    // the thresholds to put back on Esc
  PaletteTable saved{};                     // the registers as found
  LevelHistogram histogram{};
};

// The screen: registers saved, workPalette built and written, the side
// panel, the image pass and the histogram. false: the display failed.
bool beginHighlight(HighlightState& h);

// The key loop; Enter takes the selection as thresholds, Esc puts the kept
// ones back.
void runHighlightKeys(HighlightState& h);

// The screen cleared and the saved registers written back.
void endHighlight(const HighlightState& h);
