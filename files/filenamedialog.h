// The checks of the output options dialog's file name fields, with their
// boxes: the dialogs library's part of the file names (files/filenames.h).
#pragma once

#include <cstdint>

#include "files/filenames.h"
#include "files/outputfiles.h"
#include "ui/dialog.h"

// The check of output field item (1, 2 or 5) of def just left, with its
// boxes (in the dialogs library):
// - an empty or unchanged name (valueText equal to the stored name): nothing,
//   except that emptying the field closes its file and clears its name;
// - otherwise the open file of the item is closed and the name expanded
//   (outputPath; the field then shows the full path);
// - an existing summary or per-object file: the " WARNING! " box; Enter or O
//   appends to it, Esc or a move key empties the field and the stored name
//   and cancels the dialog (exitKey 27);
// - an existing binary TIFF file: the " WARNING! " box, the field and the
//   stored name emptied;
// - a new file is tried (made and removed at once) and its name taken; the
//   analysis creates it when it starts writing it, so that names typed on
//   the way to another leave no empty files; a file that cannot be created
//   or appended to gets the " File Error " box with the error number (2
//   adds " Illegal File Name.") and the field is emptied.
// exitKey is the dialog's: the boxes' " OK " answers it (0 Enter, 27 Esc,
// 15 and 16 the move keys), so Enter keeps the focus on the field.
void checkOutputFile(OutputFiles& files, DialogDef& def, int item, uint8_t& exitKey);

// Installs checkOutputFile on files (the record stays the checks' until the
// next call) and the pattern check (normalisePattern on a non-empty field)
// as the dialog engine's field checks (in the dialogs library).
void installFileNameChecks(OutputFiles& files);
