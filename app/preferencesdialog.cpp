#include "app/preferences.h"

#include "core/settings.h"
#include "core/state.h"
#include "ui/windows.h"

DialogDef preferencesDef = {
    " Preferences ", 12, 9, 68, 22, 1, 5, 0, false,
    // the arrows are code page 437 characters 26 and 27
    "Toggle preferences with <space> or \x1A, \x1B", 2, 1,
    {{
        {},
        {"Force Inspection of Image File Parameters", "OFF", kindToggle, 2, 3, 50, 3, 3},
        {"Invert Image (black to white)", "OFF", kindToggle, 2, 5, 50, 5, 3},
        {"Use Graphics during Thresholding and Analysis", "ON", kindToggle, 2, 7, 50, 7, 3},
        {"", "Save current settings...", kindButton, 2, 9, 2, 9, 24},
        {" OK ", " OK ", kindPlain, 2, 11, 2, 11, 4},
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

  if (preferencesDef.exitKey == 27) {
    app.settings.forceInspection = keptForce;
    app.settings.invertImage = keptInvert;
    app.settings.graphicsDuringAnalysis = keptGraphics;
  } else {
    takeToggles();
  }
}
