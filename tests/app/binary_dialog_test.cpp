// The Binary item: the pull-down of operations and the coefficient dialog
// with its 1 to 8 limit.
#include <string>

#include "binary/binarydialog.h"
#include "tests/app/app_fixture.h"

TEST(BinaryDialog, ListTexts) {
  for (int i = 0; i <= 5; ++i) EXPECT_EQ(24u, binaryMenu.entries[i].text.size()) << i;
  EXPECT_EQ(6, binaryMenu.entries[0].row);
}

TEST(BinaryDialog, NoOperationNeverShowsTheCoefficient) {
  startProgramScreen();
  app.settings.binaryOperation = opErosion;
  keys({'n'});  // a coefficient dialog would run out of keys
  chooseBinaryOperation();
  EXPECT_EQ(opNone, app.settings.binaryOperation);
  EXPECT_EQ(3, app.settings.testCoefficient);
  EXPECT_EQ(2, openWindowCount());
}

TEST(BinaryDialog, CoefficientLimits) {
  struct Case {
    char entered;
    bool accepted;
  };
  for (Case c : {Case{.entered = '0', .accepted = false}, Case{.entered = '9', .accepted = false},
                 Case{.entered = '1', .accepted = true}, Case{.entered = '8', .accepted = true}}) {
    SCOPED_TRACE(c.entered);
    startProgramScreen();
    // the digit replaces the selected field, Enter moves to OK, Enter
    // accepts; a refused number keeps the focus, and 2 replaces it
    keys({'d', c.entered, kEnter});
    if (!c.accepted) keys({'2', kEnter});
    keys({kEnter});
    chooseBinaryOperation();
    EXPECT_EQ(opDilation, app.settings.binaryOperation);
    EXPECT_EQ(c.accepted ? c.entered - '0' : 2, app.settings.testCoefficient);
    EXPECT_EQ(c.accepted ? 0 : 1, recordedBeeps());
    EXPECT_EQ(0u, pendingKeys());
  }
}

TEST(BinaryDialog, EscBringsTheListBackWithTheNewOperation) {
  startProgramScreen();
  app.settings.testCoefficient = 5;
  // Erosion, Esc in the unchanged field; the list comes back on Erosion,
  // Enter takes it, and the coefficient is accepted as it stands
  keys({'e', kEsc, kEnter, kEnter, kEnter});
  chooseBinaryOperation();
  EXPECT_EQ(opErosion, app.settings.binaryOperation);
  EXPECT_EQ(5, app.settings.testCoefficient);
  EXPECT_EQ(0u, pendingKeys());
  EXPECT_EQ(2, openWindowCount());
  // the bullet marks the setting
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(i == opErosion ? 7 : ' ', binaryMenu.entries[i].text[1]) << i;
  drawMenuBar(binaryMenu);
  expectScreen("app", "binary_pulldown");
}

TEST(BinaryDialog, CancelKeepsTheCoefficient) {
  startProgramScreen();
  app.settings.testCoefficient = 4;
  // Opening: 7 typed, then Esc restores 4, Esc cancels; from the list again
  // No Binary Operation
  keys({'o', '7', kEsc, kEsc, 'n'});
  chooseBinaryOperation();
  EXPECT_EQ(4, app.settings.testCoefficient);
  EXPECT_EQ(opNone, app.settings.binaryOperation);
}
