// The graphics window's keys join the console's: either keyboard can be
// used, an extended key's two bytes come from the same one, and a hidden
// window is not read.
#include <gtest/gtest.h>

#include <deque>

#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/console/keys.h"

namespace {

std::deque<int> windowQueue;
bool windowVisible = true;
int waits = 0;
int polls = 0;

bool fakeShown() { return windowVisible; }
bool fakeKeyPressed() {
  ++polls;
  return !windowQueue.empty();
}
int fakeReadKey() {
  int key = windowQueue.front();
  windowQueue.pop_front();
  return key;
}
// a wait that brings the next window key, as a typed key would arrive
std::deque<int> arriving;
void fakeWait(unsigned) {
  ++waits;
  if (!arriving.empty()) {
    windowQueue.push_back(arriving.front());
    arriving.pop_front();
  }
}

const WindowKeySource fakeWindow = {fakeShown, fakeKeyPressed, fakeReadKey, fakeWait};

struct WindowKeys : testing::Test {
  void SetUp() override {
    startHeadlessConsole();
    windowQueue.clear();
    arriving.clear();
    windowVisible = true;
    waits = 0;
    polls = 0;
    setWindowKeySource(&fakeWindow);
  }
  void TearDown() override { setWindowKeySource(nullptr); }
};

}  // namespace

TEST_F(WindowKeys, BothKeyboardsAndWholeExtendedKeys) {
  // the window's Up arrow, the console's Right arrow queued behind it
  windowQueue = {0, scanUp};
  pushExtendedKey(scanRight);
  EXPECT_TRUE(keyPressed());
  EXPECT_EQ(0, readKey());
  EXPECT_EQ(scanUp, readKey());
  EXPECT_EQ(0, readKey());
  EXPECT_EQ(scanRight, readKey());
  // a console key whose scan code is still to come while the window has a key
  pushExtendedKey(scanDown);
  EXPECT_EQ(0, readKey());
  windowQueue = {'x'};
  EXPECT_EQ(scanDown, readKey());
  EXPECT_EQ('x', readKey());
  EXPECT_FALSE(keyPressed());
}

TEST_F(WindowKeys, AKeyWaitLooksAtTheWindowUntilAKeyComes) {
  arriving = {'a'};
  EXPECT_EQ('a', readKey());
  EXPECT_EQ(1, waits);
}

TEST_F(WindowKeys, AHiddenWindowIsNotRead) {
  windowVisible = false;
  windowQueue = {'w'};
  EXPECT_FALSE(keyPressed());
  pushKey('c');
  EXPECT_EQ('c', readKey());
  EXPECT_EQ(1u, windowQueue.size());
  // a pause is the console's alone then; with the window shown it keeps
  // taking the window's events
  delayMs(100);
  EXPECT_EQ(0, polls);
  windowVisible = true;
  delayMs(100);
  EXPECT_EQ(5, polls);  // every 20 ms
  EXPECT_EQ(100u + 100u, virtualTimeMs());
}
