// The headless console: scripted keys, virtual time, recorded sound.
#include <gtest/gtest.h>

#include "platform/console/console.h"
#include "platform/console/headless.h"

namespace {

// The tests script keys and sounds into the headless console and then read back what it recorded.
// Its state is shared by the whole process, so each test calls startHeadlessConsole before
// anything else. Keys are queued as single codes, time moves on through delayMs, and tones are
// kept until the next start.
TEST(Headless, KeysComeBackInOrderWithExtendedKeysAsZeroAndScanCode) {
  startHeadlessConsole();
  EXPECT_FALSE(keyPressed());
  pushKeys("aZ");
  pushExtendedKey(scanUp);
  pushKey(13);
  pushKey(0x1B);
  // An extended key takes two places, 0 and its scan code: 2 letters + 2 + Enter + Esc = 6.
  EXPECT_EQ(pendingKeys(), 6u);
  EXPECT_TRUE(keyPressed());
  const int expected[] = {'a', 'Z', 0, 0x48, 13, 27};
  for (int key : expected) EXPECT_EQ(readKey(), key);
  EXPECT_FALSE(keyPressed());
  EXPECT_EQ(pendingKeys(), 0u);
}

TEST(Headless, ReadingPastTheScriptEndsTheProcessWithItsOwnStatus) {
  EXPECT_EXIT(
      {
        startHeadlessConsole();
        pushKey('x');
        readKey();
        readKey();
      },
      ::testing::ExitedWithCode(headlessKeysExhaustedStatus), "none is left");
}

TEST(Headless, DelaysAdvanceTheVirtualClockOnly) {
  startHeadlessConsole();
  delayMs(5000);
  delayMs(1);
  EXPECT_EQ(virtualTimeMs(), 5001u);
}

TEST(Headless, EighteenFallingTonesAreOneBeep) {
  auto beepOnce = [] {
    for (int i = 1; i <= 18; ++i) {
      // The tones fall by 20 from 880 (i = 1) to 540 (i = 18).
      startSound(900 - 20 * i);
      delayMs(1);
    }
    stopSound();
  };
  struct Case {
    const char* id;
    void (*play)();
    int beeps;
    std::size_t tones;
  };
  // Being static, the pointer can be used by the lambdas in the table without a capture, which
  // lets them convert to plain function pointers.
  static void (*beep)() = +beepOnce;
  const Case cases[] = {
      {"one beep", [] { beep(); }, 1, 18},
      {"two beeps", [] { beep(); beep(); }, 2, 36},
      {"a cut run is no beep", [] { for (int i = 1; i <= 17; ++i) startSound(900 - 20 * i); stopSound(); }, 0, 17},
      {"a run broken in the middle, then a whole one",
       [] { startSound(880); startSound(860); startSound(440); beep(); }, 1, 21},
      {"other tones", [] { startSound(440); startSound(880); }, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Starting afresh clears the counts of the case before.
    startHeadlessConsole();
    c.play();
    EXPECT_EQ(recordedBeeps(), c.beeps);
    EXPECT_EQ(recordedTones().size(), c.tones);
    EXPECT_EQ(recordedBells(), 0);
  }
  // The recording of the last case is still there; it ended with 880.
  EXPECT_EQ(recordedTones().back(), 880u);
}

TEST(Headless, StartingAgainResetsEverything) {
  startHeadlessConsole();
  pushKeys("abc");
  delayMs(10);
  startSound(440);
  consoleWrite("\axyz");
  setWindow(10, 10, 20, 20);
  console.textAttr = 0x1E;
  startHeadlessConsole();
  EXPECT_EQ(pendingKeys(), 0u);
  EXPECT_EQ(virtualTimeMs(), 0u);
  EXPECT_TRUE(recordedTones().empty());
  EXPECT_EQ(recordedBells(), 0);
  EXPECT_EQ(console.windowMin, 0);
  // Row in the high byte and column in the low one, both from 0: 24 and 79 are the last cell of an
  // 80 x 25 screen.
  EXPECT_EQ(console.windowMax, (24 << 8) | 79);
  EXPECT_EQ(console.textAttr, 0x07);
  EXPECT_EQ(whereX(), 1);
  EXPECT_EQ(whereY(), 1);
  for (const Cell& cell : console.cells) {
    ASSERT_EQ(cell.ch, ' ');
    ASSERT_EQ(cell.attr, 0x07);
  }
}

}  // namespace
