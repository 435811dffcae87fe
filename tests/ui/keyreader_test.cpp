// The key reader: the mapping of every key the console delivers, and the
// " OK " box that answers dialogs and notices.
#include <string>
#include <vector>

#include "tests/ui/screen_fixture.h"
#include "ui/keyreader.h"
#include "ui/screen.h"
#include "ui/windows.h"

// ---- getKey ---------------------------------------------------------------------

TEST(GetKey, MapsEveryKeyOrBeeps) {
  struct Case {
    std::vector<int> input;
    int code;
    int beeps;
  };
  // The rows sit on both sides of the printable range. Space and 127 come back as themselves,
  // while 31 below and 128 above give keyNone and one beep. Line feed (10) is refused although
  // kEnter is accepted. The quit keys only return keyQuit here; getKey does not end the program
  // itself.
  const std::vector<Case> cases = {
      {.input = {kShiftTab}, .code = keyPrevious, .beeps = 0},
      {.input = {kUp}, .code = keyPrevious, .beeps = 0},
      {.input = {kAltQ}, .code = keyQuit, .beeps = 0},
      {.input = {kAltF}, .code = keyQuit, .beeps = 0},
      {.input = {kAltX}, .code = keyQuit, .beeps = 0},
      {.input = {kPgUp}, .code = keyPageUp, .beeps = 0},
      {.input = {kLeft}, .code = keyLeft, .beeps = 0},
      {.input = {kRight}, .code = keyRight, .beeps = 0},
      {.input = {kDown}, .code = keyNext, .beeps = 0},
      {.input = {kPgDn}, .code = keyPageDown, .beeps = 0},
      {.input = {kIns}, .code = keyInsert, .beeps = 0},
      {.input = {kDel}, .code = keyDelete, .beeps = 0},
      {.input = {kEnd}, .code = keyEnd, .beeps = 0},
      {.input = {kHome}, .code = keyHome, .beeps = 0},
      {.input = {ext + scanF1}, .code = keyNone, .beeps = 1},  // F1
      {.input = {kCtrlC}, .code = keyQuit, .beeps = 0},
      {.input = {kTab}, .code = keyNext, .beeps = 0},
      {.input = {kBackspace}, .code = keyBackspace, .beeps = 0},
      {.input = {kEnter}, .code = keyEnter, .beeps = 0},
      {.input = {kEsc}, .code = keyEscape, .beeps = 0},
      {.input = {' '}, .code = ' ', .beeps = 0},
      {.input = {'a'}, .code = 'a', .beeps = 0},
      {.input = {127}, .code = 127, .beeps = 0},
      {.input = {1}, .code = keyNone, .beeps = 1},
      {.input = {7}, .code = keyNone, .beeps = 1},
      {.input = {10}, .code = keyNone, .beeps = 1},
      {.input = {26}, .code = keyNone, .beeps = 1},
      {.input = {31}, .code = keyNone, .beeps = 1},
      {.input = {128}, .code = keyNone, .beeps = 1},
      {.input = {255}, .code = keyNone, .beeps = 1},
  };
  for (const Case& c : cases) {
    // A new headless console for each row keeps a beep or leftover key from one row out of the
    // counts of the next.
    freshScreen();
    // keys() takes an initializer_list, which cannot be built from a vector, so the script is
    // queued one key at a time.
    for (int k : c.input) keys({k});
    EXPECT_EQ(c.code, getKey()) << "key " << c.input[0];
    EXPECT_EQ(c.beeps, recordedBeeps()) << "key " << c.input[0];
    // An empty queue shows that one getKey call consumed the whole key, including an extended key
    // pushed through its scan code.
    EXPECT_EQ(0u, pendingKeys());
  }
}

// ---- the OK box ---------------------------------------------------------------------

TEST(OkBox, Keys) {
  struct Case {
    std::vector<int> script;
    bool done;
    // Holds 0 when the box was answered with Enter or O, keyEscape for Esc, and keyPrevious or
    // keyNext when the user moves off the box.
    int exitKey;
    int beeps;
  };
  // Enter, O in either case and Esc finish the dialog. The arrows, Tab and Shift-Tab also make
  // okBox return, but with done false and a direction, so that the caller can move on to another
  // field.
  const std::vector<Case> cases = {
      {.script = {kEnter}, .done = true, .exitKey = 0, .beeps = 0},
      {.script = {'O'}, .done = true, .exitKey = 0, .beeps = 0},
      {.script = {'o'}, .done = true, .exitKey = 0, .beeps = 0},
      {.script = {kEsc}, .done = true, .exitKey = keyEscape, .beeps = 0},
      {.script = {kLeft}, .done = false, .exitKey = keyPrevious, .beeps = 0},
      {.script = {kUp}, .done = false, .exitKey = keyPrevious, .beeps = 0},
      {.script = {kShiftTab}, .done = false, .exitKey = keyPrevious, .beeps = 0},
      {.script = {kRight}, .done = false, .exitKey = keyNext, .beeps = 0},
      {.script = {kDown}, .done = false, .exitKey = keyNext, .beeps = 0},
      {.script = {kTab}, .done = false, .exitKey = keyNext, .beeps = 0},
      // other keys beep and the box keeps waiting
      {.script = {'x', ' ', kHome, kEnter}, .done = true, .exitKey = 0, .beeps = 3},
  };
  for (const Case& c : cases) {
    freshScreen();
    // The frame takes the window's outer cells, so its inner column 1, row 1 is screen column 11,
    // row 6. The box placed at 5, 3 below therefore appears at screen column 15, row 8, where the
    // checks look for it.
    openWindow(10, 5, 40, 12, "", true, 0x04, 0x04);
    for (int k : c.script) keys({k});
    // Starts as the opposite of the expected result, so a row passes only if okBox really stores
    // done.
    bool done = !c.done;
    // Starts non-zero, so the rows expecting 0 fail if okBox leaves exitKey untouched.
    uint8_t exitKey = 1;
    okBox(done, 5, 3, 0x70, exitKey);
    EXPECT_EQ(c.done, done) << c.script[0];
    EXPECT_EQ(c.exitKey, exitKey) << c.script[0];
    // In the last row 'x', space and Home beep once each before Enter closes the box, which gives
    // 3.
    EXPECT_EQ(c.beeps, recordedBeeps()) << c.script[0];
    EXPECT_EQ(" OK ", screenBytes(15, 8, 4));
    EXPECT_EQ(0x70, cellAt(15, 8).attr);
    EXPECT_EQ(10, console.cursorStart);  // the normal cursor again
  }
}

TEST(OkBoxDeathTest, QuitKeysEndTheProgram) {
  for (int quit : {kCtrlC, kAltQ, kAltF, kAltX}) {
    // EXPECT_EXIT runs the block in a child process, so the keys must be queued inside it and the
    // exit does not stop the test run. If okBox returned instead of exiting, the check would fail.
    EXPECT_EXIT(
        {
          freshScreen();
          keys({quit});
          bool done = false;
          uint8_t exitKey = 1;
          okBox(done, 1, 1, 0x70, exitKey);
        },
        ::testing::ExitedWithCode(0), "");
  }
}
