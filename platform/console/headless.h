// The headless console backend, for tests and for runs without a terminal:
// scripted keys, a virtual clock (a 5000 ms pause takes no real time), a
// recorded list of bells and tones. The screen is the console grid itself;
// screenText() and screenDump() read it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console/keys.h"

// Installs the headless backend and resets it: the grid blank in attribute
// 07h, the window the whole screen, the cursor at the top left, no keys, the
// clock at 0, nothing recorded.
void startHeadlessConsole();

// Queues keys. Plain characters as their codes; an extended key as 0 and
// its scan code (pushExtendedKey does both); the codes are in
// platform/keys.h.
void pushKey(int code);
void pushKeys(const std::string& characters);
void pushExtendedKey(uint8_t scanCode);

// Queues a capture: when the program asks for the key after it (or asks
// whether one is waiting), screenDump() of that moment is kept, so that a
// test can look at a box that is still waiting for its answer.
void pushScreenCapture();
const std::vector<std::string>& capturedScreens();

// Keys still queued.
std::size_t pendingKeys();

// Reading a key past the end of the queue is a test failure, not a hang:
// the process prints a message and exits with status 86.
constexpr int headlessKeysExhaustedStatus = 86;

uint64_t virtualTimeMs();

// Every startSound frequency since the start, in order, and the number of
// bells (character 7 written to the console).
const std::vector<unsigned>& recordedTones();
int recordedBells();

// Number of complete beeps (18 falling tones from 880 Hz make one).
int recordedBeeps();
