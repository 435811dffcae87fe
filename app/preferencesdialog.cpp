#include "app/preferences.h"

#include "core/settings.h"
#include "core/state.h"
#include "ui/windows.h"

DialogDef preferencesDef = {
    .title = " Preferences ",
    .x1 = 12, .y1 = 9, .x2 = 68, .y2 = 22,
    .currentItem = 1,
    .itemCount = 5,
    // the arrows are code page 437 characters 26 and 27
    .header = "Toggle preferences with <space> or \x1A, \x1B", .headerX = 2, .headerY = 1,
    .items = {{
        {},
        {.label = "Force Inspection of Image File Parameters", .valueText = "OFF", .kind = kindToggle,
         .labelX = 2, .labelY = 3, .fieldX = 50, .fieldY = 3, .fieldWidth = 3},
        {.label = "Invert Image (black to white)", .valueText = "OFF", .kind = kindToggle,
         .labelX = 2, .labelY = 5, .fieldX = 50, .fieldY = 5, .fieldWidth = 3},
        {.label = "Use Graphics during Thresholding and Analysis", .valueText = "ON", .kind = kindToggle,
         .labelX = 2, .labelY = 7, .fieldX = 50, .fieldY = 7, .fieldWidth = 3},
        {.label = "", .valueText = "Save current settings...", .kind = kindButton,
         .labelX = 2, .labelY = 9, .fieldX = 2, .fieldY = 9, .fieldWidth = 24},
        {.label = " OK ", .valueText = " OK ", .kind = kindPlain,
         .labelX = 2, .labelY = 11, .fieldX = 2, .fieldY = 11, .fieldWidth = 4},
    }},
};

namespace {

void takeToggles() {
  app.settings.forceInspection = dialogToggles[1].state == 1;
  app.settings.invertImage = dialogToggles[2].state == 1;
  app.settings.graphicsDuringAnalysis = dialogToggles[3].state == 1;
}

}  // namespace

void preferencesDialog() {
  const bool keptForce = app.settings.forceInspection;
  const bool keptInvert = app.settings.invertImage;
  const bool keptGraphics = app.settings.graphicsDuringAnalysis;

  dialogWords[1] = keptForce ? 1 : 0;
  dialogWords[2] = keptInvert ? 1 : 0;
  dialogWords[3] = keptGraphics ? 1 : 0;
  for (int i = 1; i <= 3; ++i) {
    DialogToggle& toggle = dialogToggles[i];
    toggle.state = uint8_t(dialogWords[i] & 0xFF);
    toggle.stateText = {"OFF", "ON"};
    preferencesDef.items[i].valueText = toggle.stateText[toggle.state];
  }

  preferencesDef.currentItem = 1;
  preferencesDef.done = false;
  drawDialog(preferencesDef);
  runDialog(preferencesDef);
  while (preferencesDef.currentItem < preferencesDef.itemCount) {
    // the button: everything in force goes to the file, then back to the
    // dialog with the focus past the button
    takeToggles();
    saveSettings();
    runDialog(preferencesDef);
  }
  closeWindow();

  if (preferencesDef.exitKey == keyEscape) {
    app.settings.forceInspection = keptForce;
    app.settings.invertImage = keptInvert;
    app.settings.graphicsDuringAnalysis = keptGraphics;
  } else {
    takeToggles();
  }
}
