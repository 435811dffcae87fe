// The interactive program's shell: the start-up screen, the menu loop that
// carries the user from File through Threshold and Binary to Analyze (and
// through a whole batch without questions), the memory stop, and the
// clean-up after an analysis.
//
// Each round of the loop one item of the main menu bar runs, chosen by the
// user or, while app.autoAdvance is set, by the step before; the item's
// action sets shell.nextItem, which becomes the highlighted item:
//
//   after File       Threshold (grey) or Binary (1-bit) for one file,
//                    Analyze at once for a batch, File again when unusable
//   after Threshold  Binary, or Threshold again when no image is open
//   after Binary     Analyze, or Binary again when no image is open
//   after Analyze    File (the next image of a batch runs at once)
//   after Preferences  Preferences
#pragma once

#include <cstdint>
#include <string>

#include "files/outputfiles.h"
#include "image/imagepass.h"
#include "ui/memorystop.h"  // outOfMemoryStop, the loop's memory stop

// ---- the operations of the other subsystems ------------------------------------

// The loop reaches the file dialog, the header reader, the threshold dialog
// and the analysis through this table, so that the shell can run (and be
// tested) before or without them. A null entry is an item with no dialog:
// nothing chosen, nothing read, nothing accepted.
struct MenuActions {
  void (*chooseImageFiles)() = nullptr;  // fills fileList, fileCount, fileIndex, fileListDir
  void (*readTiffHeader)(ImagePass& pass) = nullptr;  // pass.fileName into pass.image; may clear imageOk
  void (*imageInformation)(ImagePass& pass, uint16_t questionableTag) = nullptr;
  void (*thresholdDialog)() = nullptr;
  void (*analysisInformation)() = nullptr;  // sets analysisAccepted and the output files
  void (*analyzeImage)() = nullptr;
};
extern MenuActions menuActions;

// ---- the loop's own state -------------------------------------------------------

struct ShellState {
  uint8_t nextItem = 1;      // the item highlighted after this round (MainMenuItem)
};
extern ShellState shell;

// The shell's output files: named in the analysis dialog, written by each
// analysis, closed at every exit.
extern OutputFiles shellOutputs;

// ---- start-up and the loop ----------------------------------------------------

// The screen part of start-up, after initState() and once the console runs:
// the colour text mode, startRow, the full-screen background window in 1Eh
// with the banner box at column 15, rows 5 to 20 in 2Fh, then the settings
// file. The loop's state starts afresh.
void initProgram();

// Draws the menu bar and runs the loop; never returns (the program ends
// through exitProgram or the memory stop).
[[noreturn]] void runMainLoop();

// One round of the loop: choose (or take) the current item, run its action,
// move the highlight to nextItem.
void runMenuRound();

// Drops the file list and stops the automatic advance: a batch abandoned
// (Esc during an analysis, or in the first image's analysis dialog).
void endBatch();

// The action of one item (0 to 6) of the main menu; sets nextItem.
void runMenuItem(uint8_t item);

// ---- memory and clean-up ---------------------------------------------------------

// After an analysis: displayScale 0, the strip table emptied, imageLoaded
// false, the image file closed.
void endImagePass();
