// The key reader and the " OK " box: the layer of the interface that turns
// the console's keys into the program's key codes (platform/console/keys.h), and the
// answer box that ends every dialog and every notice.
#pragma once

#include <cstdint>

#include "platform/console/keys.h"

// The dialog protocol's exit codes beside the key codes (keyEnter,
// keyEscape, keyPrevious, keyNext) that an exitKey also takes. On entry to
// an editor or a box: dialogWaits leaves it only with Enter or Esc,
// dialogMoves lets the move keys leave it too. After it: dialogAccepted
// (Enter or OK), or the code of the key that left. After a dialog's run:
// dialogAccepted, keyEscape, or dialogButton (currentItem on the button).
enum DialogExit : uint8_t {
  dialogAccepted = 0,
  dialogWaits = 0,
  dialogMoves = 1,
  dialogButton = 1,
};

// Reads one key and maps it; a key the program does not take beeps and gives
// keyNone.
uint8_t getKey();

// Draws " OK " in attr at (column, row) of the current window and waits:
// Enter or O accepts (done, exitKey 0), Esc cancels (done, keyEscape), Left,
// Up or Shift-Tab gives keyPrevious and Right, Down or Tab keyNext (not
// done), a quit key ends the program, any other key beeps. The caller sets
// exitKey to 1 first.
void okBox(bool& done, int column, int row, uint8_t attr, uint8_t& exitKey);
