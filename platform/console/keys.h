// The program's key codes, in one place: what the keyboard backends deliver
// (PC characters, and for an extended key 0 followed by its PC scan code)
// and what the interface's key reader (getKey, ui/keyreader.h) makes of
// them.
#pragma once

#include <cstdint>

// ---- what a backend delivers --------------------------------------------------

// The control characters the program takes; 32 to 127 are the printable
// characters themselves.
enum CharCode : uint8_t {
  charCtrlC = 3,
  charBackspace = 8,
  charTab = 9,
  charEnter = 13,
  charEscape = 27,
  charDelete = 127,  // what most terminals send for the Backspace key
};

// PC scan codes of the extended keys; a backend delivers 0, then one of them.
enum ScanCode : uint8_t {
  scanShiftTab = 0x0F, scanAltQ = 0x10, scanAltF = 0x21, scanAltX = 0x2D,
  scanHome = 0x47, scanUp = 0x48, scanPageUp = 0x49, scanLeft = 0x4B, scanRight = 0x4D,
  scanEnd = 0x4F, scanDown = 0x50, scanPageDown = 0x51, scanInsert = 0x52, scanDelete = 0x53,
  scanF1 = 0x3B,  // F1 to F10 are 0x3B to 0x44
  scanF11 = 0x85, scanF12 = 0x86,
};

// The scan codes of the letter keys A to Z: Alt with a letter is delivered
// as 0, then its letter's code.
constexpr uint8_t letterScanCodes[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A-M
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // N-Z
};

// ---- what the key reader gives ------------------------------------------------

// What getKey returns; 32 to 127 are the characters themselves.
enum KeyCode : uint8_t {
  keyNone = 0,  // a key that is not accepted (it has already beeped)
  keyLeft = 1,
  keyRight = 2,
  keyInsert = 3,
  keyDelete = 4,
  keyHome = 5,
  keyEnd = 6,
  keyBackspace = 8,
  keyEnter = 13,
  keyQuit = 14,      // Ctrl-C, Alt-Q, Alt-F, Alt-X
  keyPrevious = 15,  // Up, Shift-Tab
  keyNext = 16,      // Down, Tab
  keyPageUp = 17,
  keyPageDown = 18,
  keyEscape = 27,
};
