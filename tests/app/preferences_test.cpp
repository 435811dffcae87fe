// The Preferences dialog: its screen, toggles, the save button (possibly
// twice) and the cancel that restores the preferences in memory only.
#include <string>

#include "app/preferences.h"
#include "core/settings.h"
#include "tests/app/app_fixture.h"

namespace {

std::string settingsLine1(const std::string& dir) { return fixtures::readFile(dir + "config.vok").substr(0, 8); }

}  // namespace

TEST(Preferences, Screen) {
  startProgramScreen();
  app.settings.invertImage = true;
  preferencesDef.currentItem = 1;
  // draw as the dialog does, before its first key
  dialogToggles[1] = {0, {"OFF", "ON"}};
  preferencesDef.items[1].valueText = "OFF";
  preferencesDef.items[2].valueText = "ON";
  preferencesDef.items[3].valueText = "ON";
  drawDialog(preferencesDef);
  expectScreen("app", "preferences");
  // the header's arrows are the code page's right and left arrows (window row 1, screen row 5)
  EXPECT_EQ("Toggle preferences with <space> or \x1A, \x1B", screenBytes(14, 5, 39));
}

TEST(Preferences, ToggleAndSave) {
  std::string dir = startProgramScreen();
  // item 1: Down; item 2: Space flips Invert to ON, Down; item 3 and the
  // four traits' items: Down; the button: Enter saves; back on the OK box:
  // Enter accepts
  keys({kDown, ' ', kDown, kDown, kDown, kDown, kDown, kDown, kEnter, kEnter});
  preferencesDialog();
  EXPECT_EQ(0u, pendingKeys());
  EXPECT_TRUE(app.settings.invertImage);
  EXPECT_FALSE(app.settings.forceInspection);
  EXPECT_TRUE(app.settings.graphicsDuringAnalysis);
  EXPECT_EQ(std::string("\x00\x01\x01\x01\x01\x01\x03\x00", 8), settingsLine1(dir));
  EXPECT_EQ(settingsFileText(app.settings), fixtures::readFile(dir + "config.vok"));
  EXPECT_EQ(2, openWindowCount());
}

TEST(Preferences, EscRestoresTheOldValues) {
  std::string dir = startProgramScreen();
  // every toggle flipped, then Esc
  keys({' ', kDown, kRight, kDown, kLeft, kEsc});
  preferencesDialog();
  EXPECT_FALSE(app.settings.forceInspection);
  EXPECT_FALSE(app.settings.invertImage);
  EXPECT_TRUE(app.settings.graphicsDuringAnalysis);
  // after a save too: the file keeps what was saved, memory the old values
  keys({' ', kDown, kDown, kDown, kDown, kDown, kDown, kDown, kEnter, kEsc});
  preferencesDialog();
  EXPECT_FALSE(app.settings.forceInspection);
  EXPECT_EQ('\x01', settingsLine1(dir)[0]);
  // the dialog shows the values in force the next time
  keys({kEsc});
  preferencesDialog();
  EXPECT_EQ("OFF", preferencesDef.items[1].valueText);
}

TEST(Preferences, ButtonTwiceSavesTwice) {
  std::string dir = startProgramScreen();
  keys({kDown, ' ', kDown, kDown, kDown, kDown, kDown, kDown, kEnter,  // invert ON, save
        kUp, kUp, kUp, kUp, kUp, kUp, ' ', kDown, kDown, kDown, kDown, kDown, kEnter,  // graphics OFF, save again
        kEnter});                                                        // OK
  preferencesDialog();
  EXPECT_EQ(0u, pendingKeys());
  EXPECT_EQ(std::string("\x00\x01\x00", 3), settingsLine1(dir).substr(0, 3));
  EXPECT_FALSE(app.settings.graphicsDuringAnalysis);
}
