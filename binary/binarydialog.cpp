/*
 * Lets the user pick a binary operation from a pull-down list and, for a real operation, the
 * neighbour count it needs. The list writes its choice to app.settings first, then opens the
 * coefficient dialog over itself; Escape there brings the list back with the new choice marked.
 * The number passes through the shared dialogWords[1] and reaches the settings only when the
 * dialog is accepted.
 */
#include "binary/binarydialog.h"

#include <string>

#include "core/state.h"
#include "ui/windows.h"

// The box lines are code page 437: B3 the side, C0 and D9 the bottom
// corners, C4 the bottom line. Every text is 24 cells wide.
MenuBar binaryMenu = {
    .x1 = 27, .y1 = 2, .x2 = 50, .y2 = 7,
    .selectedItem = 1,
    .itemCount = 5,
    .entries = {{
        {.text = "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9",
         .column = 1, .row = 6, .hotKey = 0},
        {.text = "\xB3  No Binary Operation \xB3", .column = 1, .row = 1, .hotKey = 'N'},
        {.text = "\xB3  Dilation            \xB3", .column = 1, .row = 2, .hotKey = 'D'},
        {.text = "\xB3  Erosion             \xB3", .column = 1, .row = 3, .hotKey = 'E'},
        {.text = "\xB3  Opening (Ero., Dil.)\xB3", .column = 1, .row = 4, .hotKey = 'O'},
        {.text = "\xB3  Closing (Dil., Ero.)\xB3", .column = 1, .row = 5, .hotKey = 'C'},
    }},
};

// Items count from 1, so entry 0 stays empty and the field's index matches dialogWords[1].
DialogDef coefficientDef = {
    .title = " Binary Operation Information ",
    .x1 = 7, .y1 = 9, .x2 = 58, .y2 = 16,
    .currentItem = 1,
    .itemCount = 2,
    .header = "For Binary Operation, use a", .headerX = 3, .headerY = 1,
    .items = {{
        {},
        {.label = "Test Coefficient of ", .valueText = "3", .kind = kindWhole,
         .labelX = 3, .labelY = 3, .fieldX = 24, .fieldY = 3, .fieldWidth = 1, .low = 1, .high = 8,
         .note = "Neighbours of 8 that must differ to flip a pixel"},
        {.label = " OK ", .valueText = " OK ", .kind = kindPlain,
         .labelX = 3, .labelY = 5, .fieldX = 3, .fieldY = 5, .fieldWidth = 4},
    }},
};

namespace {

constexpr char bullet = 7;

// Item 0 is the bottom border and must keep its text, so it is refused along with numbers past the
// list.
void markOperation(int item, bool marked) {
  if (item < 1 || item > binaryMenu.itemCount) return;
  binaryMenu.entries[item].text[1] = marked ? bullet : ' ';
}

}  // namespace

uint8_t editTestCoefficient() {
  DialogItem& field = coefficientDef.items[1];
  dialogWords[1] = app.settings.testCoefficient;
  uint16_t entered = 0;
  for (;;) {
    // Cut to the field's width of one cell: 3 shows as "3", 12 would show as "1".
    field.valueText = std::to_string(dialogWords[1]).substr(0, field.fieldWidth);
    coefficientDef.currentItem = 1;
    drawDialog(coefficientDef);
    runDialog(coefficientDef);
    closeWindow();
    entered = dialogWords[1];
    // The range is tested before the exit key, so the loop ends only on 1 to 8, whichever key
    // closed the dialog.
    if (entered >= 1 && entered <= 8) break;
    beep();
  }
  if (coefficientDef.exitKey != keyEscape) {
    app.settings.testCoefficient = uint8_t(entered);
  } else {
    // Cancelling puts the stored coefficient back in the shared slot, dropping what was typed.
    dialogWords[1] = app.settings.testCoefficient;
  }
  return coefficientDef.exitKey;
}

void chooseBinaryOperation() {
  uint8_t result = 0;
  do {
    result = 0;
    const uint8_t old = app.settings.binaryOperation;
    binaryMenu.selectedItem = old;
    for (int i = 1; i <= binaryMenu.itemCount; ++i) markOperation(i, i == old);
    drawMenuBar(binaryMenu);
    do {
      runMenu(binaryMenu);
    } while (!binaryMenu.chosen);
    // Moves the bullet: the old entry is cleared and redrawn before the new one is marked, so
    // picking the same entry again still leaves it marked.
    markOperation(old, false);
    drawMenuEntry(binaryMenu, old, 0x20);
    const bool onItem = binaryMenu.selectedItem >= 1 && binaryMenu.selectedItem <= binaryMenu.itemCount;
    // A choice outside the entries keeps the old operation and skips the dialog, which ends the
    // loop.
    if (onItem) app.settings.binaryOperation = binaryMenu.selectedItem;
    markOperation(app.settings.binaryOperation, true);
    drawMenuEntry(binaryMenu, app.settings.binaryOperation, 0x70);
    if (onItem && app.settings.binaryOperation != opNone) result = editTestCoefficient();
    binaryMenu.selectedItem = app.settings.binaryOperation;
    // Closes the list; the coefficient dialog has already closed its own window.
    closeWindow();
  } while (result == keyEscape);
}
