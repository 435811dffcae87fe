/*
 * Replaces the keyboard, clock and speaker with in-memory state behind a table of function
 * pointers. Tests first reset and install it, then queue key bytes and capture marks in one
 * script; key polls and reads consume that script from the front, while delays, tones and bells
 * are only recorded for later queries.
 */
#include "platform/console/headless.h"

#include <cstdio>
#include <cstdlib>
#include <deque>

#include "platform/console/console.h"

// key codes 0 to 255; captureMark takes a dump of the screen when reached
static std::deque<int> keyQueue;
// Lies outside 0 to 255, and pushKey narrows its code to a byte, so a queued key can't be mistaken
// for a mark.
constexpr int captureMark = -1;
static std::vector<std::string> captures;
static uint64_t clockMs = 0;
static std::vector<unsigned> tones;
static int bells = 0;
static int beeps = 0;
// how far the tones since the last break follow the beep's run
// 880, 860, ..., 540 Hz; 18 means a whole beep was heard
static int beepStep = 0;

static void headlessPresent() {}

// The screen as the program shows it when it asks for the next key.
static void takeCaptures() {
  while (!keyQueue.empty() && keyQueue.front() == captureMark) {
    captures.push_back(screenDump());
    keyQueue.pop_front();
  }
}

static bool headlessKeyPressed() {
  takeCaptures();
  return !keyQueue.empty();
}

static int headlessReadKey() {
  // A read may come without a poll before it, so marks at the front must be taken here too or -1
  // would be returned as a key.
  takeCaptures();
  if (keyQueue.empty()) {
    std::fputs("headless console: a key was read but none is left in the script\n", stderr);
    std::fputs(screenText().c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(headlessKeysExhaustedStatus);
  }
  int key = keyQueue.front();
  keyQueue.pop_front();
  return key;
}

static void headlessStartSound(unsigned hz) {
  tones.push_back(hz);
  unsigned expected = 880 - 20 * static_cast<unsigned>(beepStep);
  if (beepStep < 18 && hz == expected) {
    ++beepStep;
  } else {
    // A wrong tone drops the run, but 880 already counts as the first tone of a new one: 880, 860,
    // 880 leaves beepStep at 1.
    beepStep = hz == 880 ? 1 : 0;
  }
  if (beepStep == 18) {
    ++beeps;
    beepStep = 0;
  }
}

static void headlessStopSound() {}

static void headlessDelayMs(unsigned ms) { clockMs += ms; }

static void headlessBell() { ++bells; }

static const ConsoleBackend headlessBackend = {
    headlessPresent, headlessKeyPressed, headlessReadKey, headlessStartSound,
    headlessStopSound, headlessDelayMs, headlessBell,
};

void startHeadlessConsole() {
  setTextMode(3);
  // Clears the script, so keys must be queued after this call.
  keyQueue.clear();
  captures.clear();
  clockMs = 0;
  tones.clear();
  bells = 0;
  beeps = 0;
  beepStep = 0;
  setConsoleBackend(&headlessBackend);
}

void pushKey(int code) { keyQueue.push_back(static_cast<uint8_t>(code)); }

void pushKeys(const std::string& characters) {
  for (unsigned char ch : characters) keyQueue.push_back(ch);
}

void pushExtendedKey(uint8_t scanCode) {
  keyQueue.push_back(0);
  keyQueue.push_back(scanCode);
}

void pushScreenCapture() { keyQueue.push_back(captureMark); }

const std::vector<std::string>& capturedScreens() { return captures; }

std::size_t pendingKeys() {
  std::size_t keys = 0;
  // Counts bytes, so an extended key adds two; marks add nothing.
  for (int k : keyQueue) keys += k != captureMark;
  return keys;
}

uint64_t virtualTimeMs() { return clockMs; }

const std::vector<unsigned>& recordedTones() { return tones; }

int recordedBells() { return bells; }

int recordedBeeps() { return beeps; }
