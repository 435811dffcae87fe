// The graphics start-up: the " Graphics Error " box, another display to
// try, giving graphics up; and the callers' pattern of starting once and
// re-entering afterwards.
#include <string>
#include <vector>

#include "graphics/graphicsdialog.h"
#include "tests/graphics/graphics_fixture.h"

using Displays = std::vector<std::string>;

TEST(StartGraphics, SuccessRecordsTheMode) {
  freshGraphics();
  bool use = true;
  startGraphics(use);
  EXPECT_TRUE(use);
  EXPECT_TRUE(app.graphicsActive);
  EXPECT_TRUE(graphicsShown());
  EXPECT_EQ(255, app.maxColor);
  EXPECT_EQ(1023, app.screenMaxX);
  EXPECT_EQ(767, app.screenMaxY);
  EXPECT_EQ(0, recordedBeeps());
  EXPECT_EQ(Displays{"/p/"}, headlessGraphicsOpens());
}

TEST(StartGraphics, NotFoundOffersTheFieldUntilADisplayOpens) {
  freshGraphics();
  failHeadlessGraphics(graphNotFound, 2);
  // first box: Enter on the path as it stands tries it again; second box:
  // the path is replaced by ":7", which opens
  keys({kEnter});
  keys({kEnd, kBackspace, kBackspace, kBackspace});
  keys(":7");
  keys({kEnter});
  bool use = true;
  startGraphics(use);
  EXPECT_TRUE(use);
  EXPECT_TRUE(app.graphicsActive);
  EXPECT_EQ((Displays{"/p/", "/p/", ":7"}), headlessGraphicsOpens());
  EXPECT_EQ(":7", app.driverPath);
  EXPECT_EQ(2, recordedBeeps());
  EXPECT_EQ(0, openWindowCount());
  EXPECT_EQ(0u, pendingKeys());
}

// The boxes as they wait for the user: the script runs out there, and the
// headless console prints the screen as it ends the process.
TEST(StartGraphicsDeathTest, Boxes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    int result;
    const char* screen;
  };
  for (Case c : {Case{graphNotFound,
                      "Graphics Error.*No graphics display found.*"
                      "Type another display for the graphics window.*"
                      "<RETURN> alone to go on.*Preferences turns graphics on again.*/p/"},
                 Case{graphNotDetected,
                      "Graphics Error.*The display cannot show 256 colours.*"
                      "Enter <RETURN> to continue without graphics;.*Preferences turns graphics on again.*OK"}}) {
    SCOPED_TRACE(c.result);
    EXPECT_EXIT(
        {
          freshGraphics();
          failHeadlessGraphics(c.result, 1);
          bool use = true;
          startGraphics(use);
        },
        testing::ExitedWithCode(headlessKeysExhaustedStatus), c.screen);
  }
}

TEST(StartGraphics, OtherFailureGivesUpAfterOneMessage) {
  freshGraphics();
  failHeadlessGraphics(graphNotDetected, 1);
  keys({kEnter});
  bool use = true;
  startGraphics(use);
  EXPECT_FALSE(use);
  EXPECT_EQ("", app.driverPath);
  EXPECT_EQ(Displays{"/p/"}, headlessGraphicsOpens());
  EXPECT_EQ(0u, pendingKeys());
}

TEST(StartGraphics, WithoutADisplayEveryStartIsNotFound) {
  freshGraphics();
  setGraphicsBackend(noDisplayGraphicsBackend());
  keys({kEnter, kEnd, kBackspace, kBackspace, kBackspace, kEnter});
  bool use = true;
  startGraphics(use);
  EXPECT_FALSE(use);
  EXPECT_EQ(2, recordedBeeps());
  EXPECT_EQ(0u, pendingKeys());
}

TEST(EnterGraphics, StartsOnceThenReentersTheMode) {
  freshGraphics();
  bool use = true;
  EXPECT_TRUE(enterGraphics(use));
  leaveGraphics();
  EXPECT_FALSE(app.graphicsActive);
  EXPECT_FALSE(graphicsShown());
  EXPECT_TRUE(enterGraphics(use));
  EXPECT_TRUE(app.graphicsActive);
  EXPECT_EQ(1u, headlessGraphicsOpens().size());
}
