// The " Threshold Information " dialog: first-use defaults by depth, the
// range check with its beep and repeat, Esc, and the cases that never
// highlight (bilevel image, graphics off or given up).
#include "graphics/thresholddialog.h"
#include "tests/graphics/graphics_fixture.h"

namespace {

void grey(int bits) {
  freshGraphics();
  app.image.bitsPerSample = uint8_t(bits);
  app.settings.graphicsDuringAnalysis = false;
}

}  // namespace

TEST(ThresholdText, FirstUseDefaultsAndLabels) {
  struct Case {
    int bits;
    const char* upperLabel;
    uint16_t upper, lower;
  };
  for (Case c : {Case{8, "Upper Threshold (0..255):", 200, 55}, Case{4, "Upper Threshold (0..15):", 10, 8},
                 Case{1, "Upper Threshold (0..255):", 200, 55},
                 Case{16, "Upper Threshold (0..65535):", 51400, 14135}}) {
    SCOPED_TRACE(c.bits);
    grey(c.bits);
    keys({kEnter, kEnter, kTab, kEnter});  // upper, lower, past the Otsu button, OK
    thresholdDialog();
    EXPECT_EQ(c.upperLabel, thresholdDef.items[1].label);
    EXPECT_EQ(std::to_string(c.upper), thresholdDef.items[1].valueText);
    EXPECT_EQ(c.upper, app.settings.upperThreshold);
    EXPECT_EQ(c.lower, app.settings.lowerThreshold);
    EXPECT_EQ(0, recordedBeeps());
    EXPECT_EQ(0u, pendingKeys());
    EXPECT_EQ(0, openWindowCount());
  }
}

TEST(ThresholdText, Screen) {
  grey(8);
  app.settings.upperThreshold = 180;
  app.settings.lowerThreshold = 7;
  // the form as the dialog draws it for an 8-bit image
  thresholdDef.items[1].valueText = "180";
  thresholdDef.items[2].valueText = "7";
  thresholdDef.items[1].label = "Upper Threshold (0..255):";
  thresholdDef.items[2].label = "Lower Threshold (0..255):";
  drawDialog(thresholdDef);
  expectScreen("graphics", "threshold_dialog");
}

TEST(ThresholdText, OutOfRangeIsRefusedInTheFieldWithItsRange) {
  struct Case {
    int bits;
    const char* typed;   // replaces the selected upper field
    const char* retyped;
    uint16_t upper;
    const char* range;
  };
  for (Case c : {Case{8, "300", "250", 250, "from 0 to 255"}, Case{4, "16", "15", 15, "from 0 to 15"},
                 Case{4, "99", "0", 0, "from 0 to 15"}}) {
    SCOPED_TRACE(c.typed);
    grey(c.bits);
    keys(c.typed);
    // refused: the field keeps the focus, the previous value selected again
    keys({kEnter, kShot});
    keys(c.retyped);
    keys({kEnter, kEnter, kTab, kEnter});
    thresholdDialog();
    EXPECT_EQ(1, recordedBeeps());
    EXPECT_EQ(c.upper, app.settings.upperThreshold);
    EXPECT_EQ(0u, pendingKeys());
    ASSERT_EQ(1u, capturedScreens().size());
    EXPECT_NE(std::string::npos, capturedScreens()[0].find(std::string("Type a whole number ") + c.range));
  }
}

TEST(ThresholdText, LowerAboveUpperIsAcceptedAndEscKeepsBoth) {
  grey(8);
  app.settings.upperThreshold = 10;
  app.settings.lowerThreshold = 5;
  keys({kDown});
  keys("90");
  keys({kEnter, kTab, kEnter});
  thresholdDialog();
  EXPECT_EQ(10, app.settings.upperThreshold);
  EXPECT_EQ(90, app.settings.lowerThreshold);

  keys("77");
  keys({kEnter, kEsc});
  thresholdDialog();
  EXPECT_EQ(10, app.settings.upperThreshold);
  EXPECT_EQ(90, app.settings.lowerThreshold);
  EXPECT_EQ(0, recordedBeeps());
}

TEST(ThresholdText, GraphicsGivenUpFallsBackToTheDialog) {
  grey(8);
  app.settings.graphicsDuringAnalysis = true;
  app.imageOk = app.imageLoaded = true;
  failHeadlessGraphics(graphNotDetected, 1);
  keys({kEnter});                   // the error box
  keys({kEnter, kEnter, kTab, kEnter});   // the text dialog
  thresholdDialog();
  EXPECT_FALSE(app.settings.graphicsDuringAnalysis);
  EXPECT_FALSE(app.graphicsActive);
  EXPECT_EQ(200, app.settings.upperThreshold);
  EXPECT_EQ(0u, pendingKeys());
}

// A 16-bit image's thresholds are typed, on its own scale: the highlighting
// shows 8-bit levels only.
TEST(ThresholdText, SixteenBitsAreTypedEvenWithGraphics) {
  grey(16);
  app.settings.graphicsDuringAnalysis = true;
  app.imageOk = app.imageLoaded = true;
  app.settings.upperThreshold = 30000;
  app.settings.lowerThreshold = 100;
  keys({kEnter, kEnter, kTab, kEnter});
  thresholdDialog();
  EXPECT_FALSE(app.graphicsActive);
  EXPECT_EQ(30000, app.settings.upperThreshold);
  EXPECT_EQ(100, app.settings.lowerThreshold);
  EXPECT_EQ(0u, pendingKeys());
}

// Thresholds not chosen yet start from the image's Otsu split and stay
// unchosen (each image its own) when the dialog leaves them so; the Otsu
// button puts the split into the fields; without an image it says so.
TEST(ThresholdText, OtsuStartsUnchosenThresholdsAndIsAButton) {
  imageOtsuThresholds = [](uint16_t* lower, uint16_t* upper) {
    *lower = 12;
    *upper = 143;
    return true;
  };
  grey(8);
  app.imageOk = app.imageLoaded = true;
  app.settings.upperThreshold = app.settings.lowerThreshold = 500;
  keys({kShot, kEnter, kEnter, kTab, kEnter});
  thresholdDialog();
  ASSERT_EQ(1u, capturedScreens().size());
  EXPECT_NE(std::string::npos, capturedScreens()[0].find("Upper Threshold (0..255): 143"));
  EXPECT_NE(std::string::npos, capturedScreens()[0].find("Lower Threshold (0..255): 12"));
  EXPECT_EQ(500, app.settings.upperThreshold);
  EXPECT_EQ(500, app.settings.lowerThreshold);
  // typed values are chosen
  keys({'2', '0', '0', kEnter, kEnter, kTab, kEnter});
  thresholdDialog();
  EXPECT_EQ(200, app.settings.upperThreshold);
  EXPECT_EQ(12, app.settings.lowerThreshold);
  // the button: the split in the fields, the focus on OK
  keys({kEnter, kEnter, kEnter, kEnter});
  thresholdDialog();
  EXPECT_EQ(143, app.settings.upperThreshold);
  EXPECT_EQ(12, app.settings.lowerThreshold);
  EXPECT_EQ(0, recordedBeeps());
  // no image: the button beeps and the header says why
  app.imageOk = false;
  keys({kEnter, kEnter, kEnter, kShot, kEnter});
  thresholdDialog();
  EXPECT_EQ(1, recordedBeeps());
  EXPECT_NE(std::string::npos, capturedScreens().back().find("No grey image open: nothing to split."));
  EXPECT_EQ(0u, pendingKeys());
  imageOtsuThresholds = nullptr;
}
