// The Binary menu item: a pull-down list of the five binary operations
// under the menu bar's Binary entry, and for the four real operations a
// small dialog for the test coefficient (the neighbour count, 1 to 8). The
// choice goes to app.settings (binaryOperation, testCoefficient) and is
// applied at the next analysis.
#pragma once

#include <cstdint>

#include "core/settingsrecord.h"
#include "ui/dialog.h"
#include "ui/menu.h"

// The pull-down, numbered as binaryOperation; entry 0 is the box's bottom
// line. The current operation's text carries the bullet (character 7) in its
// second cell.
extern MenuBar binaryMenu;

// The coefficient dialog: one whole-number field, 1 character wide.
extern DialogDef coefficientDef;

// Runs the list (and the coefficient dialog) until a choice is made; a
// cancelled coefficient dialog brings the list back.
void chooseBinaryOperation(Settings& settings);

// Edits testCoefficient; refuses values outside 1 to 8 with the beep.
// Returns the dialog's exit key: 0 accepted, 27 cancelled (the coefficient
// is then unchanged).
uint8_t editTestCoefficient(Settings& settings);
