// The dialogs before an analysis: " Analysis Information " (the pause
// between images, the two size filters and a button to the output options)
// and " Output Options " (the summary, per-object and binary TIFF file names
// and the per-object file's extra columns).
//
// What the user accepts becomes the settings that the analysis, the
// measures and the reports read. The file name fields open their files as
// soon as they are left (the output-file check installed by the file-name
// module); this module reads the outcome, closes the files whose names were
// cleared, and writes the header line of a summary or per-object file that
// has just been named, with the same texts as filum-batch.
#pragma once

#include "files/outputfiles.h"
#include "ui/dialog.h"

// Window (8,3)-(68,16), five items: the pause toggle (1), the minimum area
// (real 2) and the length/width ratio (real 3), the "Output Options..."
// button (4) and the OK box.
extern DialogDef analysisInfoDef;

// Window (18,2)-(73,25), nine items: the summary (1) and per-object (2)
// file names, the position (toggle 3) and slope (toggle 4) columns, the
// binary TIFF name (5), the per-object CSV (6) and per-image CSV (7) file
// names, the overlay folder (8) and the OK box. The last three are taken
// as typed when the dialog is accepted; each analysis opens them.
extern DialogDef outputOptionsDef;

// Runs the two dialogs before an analysis started from the Analyze item;
// they fill files, the output files of the shell.
//
// Esc in Analysis Information: app.analysisAccepted false, tiffOutput false,
// every setting as it was (what the file fields did stays done: a file they
// opened stays open). Esc in Output Options brings its two column toggles
// back to what they were when it opened.
//
// OK: analysisAccepted true; pauseBetweenImages, minObjectArea (as shown,
// so 0.010000 gives 0.01), minLengthWidthRatio, positionColumns and
// slopeColumns taken; tiffOutput set when a binary TIFF has been named; a
// file whose name was cleared is closed; sharedOutputFile is whether both
// text files have one non-empty name (the summary file is then closed and
// its lines go into the per-object file). A summary or per-object file
// named since the last accepted run gets its header line (none for the
// summary of a shared file).
//
// Notice 3 is shown when a binary TIFF name has been accepted while more
// than one file is chosen: only the first image of a batch gets its TIFF.
//
// An I/O error closing a file or writing a header ends the program with
// the run-time error report.
void analysisInformationDialog(OutputFiles& files);
