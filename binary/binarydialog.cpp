#include "binary/binarydialog.h"

#include <string>

#include "core/state.h"
#include "ui/windows.h"

// The box lines are code page 437: B3 the side, C0 and D9 the bottom
// corners, C4 the bottom line. Every text is 24 cells wide.
MenuBar binaryMenu = {
    27, 2, 50, 7, 1, 5, 0, false,
    {{
        {"\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9", 1, 6, 0},
        {"\xB3  No Binary Operation \xB3", 1, 1, 'N'},
        {"\xB3  Dilation            \xB3", 1, 2, 'D'},
        {"\xB3  Erosion             \xB3", 1, 3, 'E'},
        {"\xB3  Opening (Ero., Dil.)\xB3", 1, 4, 'O'},
        {"\xB3  Closing (Dil., Ero.)\xB3", 1, 5, 'C'},
    }},
};

DialogDef coefficientDef = {
    " Binary Operation Information ", 7, 9, 40, 16, 1, 2, 0, false,
    "For Binary Operation, use a", 3, 1,
    {{
        {},
        {"Test Coefficient of ", "3", kindWhole, 3, 3, 24, 3, 1},
        {" OK ", " OK ", kindPlain, 3, 5, 3, 5, 4},
    }},
};

namespace {

constexpr char bullet = 7;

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
    field.valueText = std::to_string(dialogWords[1]).substr(0, field.fieldWidth);
    coefficientDef.currentItem = 1;
    drawDialog(coefficientDef);
    runDialog(coefficientDef);
    closeWindow();
    entered = dialogWords[1];
    if (entered >= 1 && entered <= 8) break;
    beep();
  }
  if (coefficientDef.exitKey != 27) {
    app.settings.testCoefficient = uint8_t(entered);
  } else {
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
    markOperation(old, false);
    drawMenuEntry(binaryMenu, old, 0x20);
    const bool onItem = binaryMenu.selectedItem >= 1 && binaryMenu.selectedItem <= binaryMenu.itemCount;
    if (onItem) app.settings.binaryOperation = binaryMenu.selectedItem;
    markOperation(app.settings.binaryOperation, true);
    drawMenuEntry(binaryMenu, app.settings.binaryOperation, 0x70);
    if (onItem && app.settings.binaryOperation != opNone) result = editTestCoefficient();
    binaryMenu.selectedItem = app.settings.binaryOperation;
    closeWindow();
  } while (result == 27);
}
