// The " Threshold Information " dialog: first-use defaults by depth, the
// range check with its beep and repeat, Esc, and the cases that never
// highlight (bilevel image, graphics off or given up).
#include "graphics/thresholddialog.h"
#include "image/imagepass.h"
#include "tests/graphics/graphics_fixture.h"

namespace {

void grey(int bits) {
  freshGraphics();
  currentImage().image.bitsPerSample = uint8_t(bits);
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
    keys({kEnter, kEnter, kEnter});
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

TEST(ThresholdText, OutOfRangeBeepsAndComesBack) {
  struct Case {
    int bits;
    const char* typed;   // over the upper field's first characters
    const char* retyped;
    uint16_t upper;
  };
  for (Case c : {Case{8, "300", "250", 250}, Case{4, "16", "15", 15}, Case{4, "99", "0", 0}}) {
    SCOPED_TRACE(c.typed);
    grey(c.bits);
    keys(c.typed);
    keys({kEnter, kEnter, kEnter});
    keys({kHome});
    keys(c.retyped);
    keys({kDel, kDel, kEnter, kEnter, kEnter});
    thresholdDialog();
    EXPECT_EQ(1, recordedBeeps());
    EXPECT_EQ(c.upper, app.settings.upperThreshold);
    EXPECT_EQ(0u, pendingKeys());
  }
}

TEST(ThresholdText, LowerAboveUpperIsAcceptedAndEscKeepsBoth) {
  grey(8);
  app.settings.upperThreshold = 10;
  app.settings.lowerThreshold = 5;
  keys({kDown});
  keys("90");
  keys({kEnter, kEnter});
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
  currentImage().imageOk = app.imageLoaded = true;
  failHeadlessGraphics(graphNotDetected, 1);
  keys({kEnter});                   // the error box
  keys({kEnter, kEnter, kEnter});   // the text dialog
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
  currentImage().imageOk = app.imageLoaded = true;
  app.settings.upperThreshold = 30000;
  app.settings.lowerThreshold = 100;
  keys({kEnter, kEnter, kEnter});
  thresholdDialog();
  EXPECT_FALSE(app.graphicsActive);
  EXPECT_EQ(30000, app.settings.upperThreshold);
  EXPECT_EQ(100, app.settings.lowerThreshold);
  EXPECT_EQ(0u, pendingKeys());
}
