// The headless console backend, for tests and for runs without a terminal:
// scripted keys, a virtual clock (a 5000 ms pause takes no real time), a
// recorded list of bells and tones. The screen is the console grid itself;
// screenText() and screenDump() read it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Installs the headless backend and resets it: the grid blank in attribute
// 07h, the window the whole screen, the cursor at the top left, no keys, the
// clock at 0, nothing recorded.
void startHeadlessConsole();

// Queues keys. Plain characters as their codes; an extended key as 0 and
// its scan code (pushExtendedKey does both).
void pushKey(int code);
void pushKeys(const std::string& characters);
void pushExtendedKey(uint8_t scanCode);

// PC scan codes of the extended keys the program uses.
enum ScanCode : uint8_t {
  scanShiftTab = 0x0F, scanAltQ = 0x10, scanAltF = 0x21, scanAltX = 0x2D,
  scanHome = 0x47, scanUp = 0x48, scanPageUp = 0x49, scanLeft = 0x4B, scanRight = 0x4D,
  scanEnd = 0x4F, scanDown = 0x50, scanPageDown = 0x51, scanInsert = 0x52, scanDelete = 0x53,
};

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
