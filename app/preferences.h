// The Preferences dialog: three on/off preferences (forced inspection of the
// image parameters, inverted images, graphics during thresholding and
// analysis), a button that saves every setting in force to the settings
// files, and the root traits: on or off, their diameter classes, the
// largest diameter resolved and the pruning (the second settings file's,
// core/settings.h). Esc puts the three preferences back as they were before the dialog,
// even after a save; the file keeps what was saved.
#pragma once

#include "ui/dialog.h"

// The dialog's record; its focus and texts persist from one use to the next.
extern DialogDef preferencesDef;

void preferencesDialog();
