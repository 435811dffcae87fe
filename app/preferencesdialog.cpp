/*
 * Moves the settings in force into a dialog record and back. preferencesDialog copies the old
 * values, fills the fields, then runs the dialog until it ends on the last item, saving each time
 * it returns from an earlier one. The dialog edits only its own shared arrays and texts, so the
 * global settings change when takeToggles runs. Esc restores the copies taken at the start.
 */
#include "app/preferences.h"

#include "core/settings.h"
#include "core/state.h"
#include "ui/windows.h"

// Entry 0 is a blank so that items count from 1, and the same number indexes dialogToggles and
// dialogWords. Moving or adding an item means changing itemCount, the enum below and the fixed
// indices 1 to 3 as well.
DialogDef preferencesDef = {
    .title = " Preferences ",
    .x1 = 12, .y1 = 4, .x2 = 68, .y2 = 24,
    .currentItem = 1,
    .itemCount = 9,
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
        {.label = "Root traits (skeleton, tips, diameters)", .valueText = "OFF", .kind = kindToggle,
         .labelX = 2, .labelY = 9, .fieldX = 50, .fieldY = 9, .fieldWidth = 3,
         .note = "In the CSV files, the summary and the graphics window"},
        {.label = "Diameter classes:", .valueText = "", .kind = kindText,
         .labelX = 5, .labelY = 10, .fieldX = 24, .fieldY = 10, .fieldWidth = 29,
         .note = "Rising edges, all with mm or all in pixels"},
        {.label = "Largest diameter:", .valueText = "", .kind = kindText,
         .labelX = 5, .labelY = 11, .fieldX = 24, .fieldY = 11, .fieldWidth = 10,
         .note = "Empty: 5mm, or 128 pixels without resolution"},
        {.label = "Prune branches up to (pixels):", .valueText = "0", .kind = kindWhole,
         .labelX = 5, .labelY = 12, .fieldX = 37, .fieldY = 12, .fieldWidth = 4, .low = 0, .high = 1000,
         .note = "Terminal branches this short go; 0 by their radius"},
        {.label = "", .valueText = "Save current settings...", .kind = kindButton,
         .labelX = 2, .labelY = 14, .fieldX = 2, .fieldY = 14, .fieldWidth = 24},
        {.label = " OK ", .valueText = " OK ", .kind = kindPlain,
         .labelX = 2, .labelY = 16, .fieldX = 2, .fieldY = 16, .fieldWidth = 4},
    }},
};

namespace {

// item numbers of the root traits' settings
enum : int { itemTraits = 4, itemClasses = 5, itemLargest = 6, itemPrune = 7 };

// Runs before each save and again on OK, since the fields may have changed after the last save.
void takeToggles() {
  app.settings.forceInspection = dialogToggles[1].state == 1;
  app.settings.invertImage = dialogToggles[2].state == 1;
  app.settings.graphicsDuringAnalysis = dialogToggles[3].state == 1;
  // the traits' settings go to the second settings file
  moreSettings.traits = dialogToggles[itemTraits].state == 1;
  // The two texts are taken as typed; nothing here checks their form.
  moreSettings.diameterClasses = preferencesDef.items[itemClasses].valueText;
  moreSettings.maxDiameter = preferencesDef.items[itemLargest].valueText;
  // The number comes from dialogWords, not from the item's text.
  moreSettings.prune = dialogWords[itemPrune];
}

void fillTraits() {
  DialogToggle& toggle = dialogToggles[itemTraits];
  toggle = {uint8_t(moreSettings.traits ? 1 : 0), {"OFF", "ON"}};
  preferencesDef.items[itemTraits].valueText = toggle.stateText[toggle.state];
  preferencesDef.items[itemClasses].valueText = moreSettings.diameterClasses;
  preferencesDef.items[itemLargest].valueText = moreSettings.maxDiameter;
  // Limited to the field's own maximum before narrowing to 16 bits. A setting of 1500 shows as
  // 1000, and OK then stores 1000, while Esc brings 1500 back.
  dialogWords[itemPrune] = uint16_t(moreSettings.prune > 1000 ? 1000 : moreSettings.prune);
  preferencesDef.items[itemPrune].valueText = std::to_string(dialogWords[itemPrune]);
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

  // A copy of the whole record, so Esc also undoes the root traits' settings.
  const MoreSettings keptMore = moreSettings;
  fillTraits();
  // The record outlives the call, so focus and the done flag are reset for each use.
  preferencesDef.currentItem = 1;
  preferencesDef.done = false;
  drawDialog(preferencesDef);
  runDialog(preferencesDef);
  // Item 9 is OK; a return with a lower item current counts as the save button, item 8.
  while (preferencesDef.currentItem < preferencesDef.itemCount) {
    // the button: everything in force goes to the file, then back to the
    // dialog with the focus past the button
    takeToggles();
    // saveSettings takes no arguments, so the fields must reach the globals first.
    saveSettings();
    runDialog(preferencesDef);
  }
  closeWindow();

  // Matters only after a save, when takeToggles has already overwritten the globals; otherwise
  // they still hold these values.
  if (preferencesDef.exitKey == keyEscape) {
    app.settings.forceInspection = keptForce;
    app.settings.invertImage = keptInvert;
    app.settings.graphicsDuringAnalysis = keptGraphics;
    moreSettings = keptMore;
  } else {
    takeToggles();
  }
}
