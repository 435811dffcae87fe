/*
 * Reduces console input to one-byte key codes and runs the OK box on top of them. getKey merges
 * character keys and two-part extended keys into one code; okBox keeps asking it for keys until
 * one of them changes exitKey, which together with done tells the caller how the box was left.
 */
#include "ui/keyreader.h"

#include "platform/console/console.h"
#include "ui/screen.h"
#include "ui/windows.h"

uint8_t getKey() {
  int c = readKey();
  // An extended key arrives as 0 followed by its scan code. The second read must take that code,
  // or the next call would mistake it for a typed character.
  if (c == 0) {
    switch (readKey()) {
      case scanShiftTab: case scanUp: return keyPrevious;
      case scanAltQ: case scanAltF: case scanAltX: return keyQuit;
      case scanPageUp: return keyPageUp;
      case scanLeft: return keyLeft;
      case scanRight: return keyRight;
      case scanDown: return keyNext;
      case scanPageDown: return keyPageDown;
      case scanInsert: return keyInsert;
      case scanDelete: return keyDelete;
      case scanEnd: return keyEnd;
      case scanHome: return keyHome;
      default: beep(); return keyNone;
    }
  }
  if (c == charCtrlC) return keyQuit;
  if (c == charTab) return keyNext;
  // Backspace, Enter and Esc keep their character codes as key codes
  if (c == charBackspace || c == charEnter || c == charEscape || (c >= 32 && c <= 127)) return uint8_t(c);
  beep();
  return keyNone;
}

void okBox(bool& done, int column, int row, uint8_t attr, uint8_t& exitKey) {
  writeText(column, row, " OK ", attr);
  gotoXY(column, row);
  setCursorShape(1, 9);
  // Any other value on entry skips the loop: the box is drawn, but no key is read and done stays
  // as the caller set it.
  while (exitKey == dialogMoves) {
    uint8_t key = getKey();
    switch (key) {
      case keyEnter:
      case 'O':
      case 'o':
        done = true;
        exitKey = dialogAccepted;
        break;
      case keyEscape:
        done = true;
        exitKey = keyEscape;
        break;
      case keyLeft:
      case keyPrevious:
        done = false;
        exitKey = keyPrevious;
        break;
      case keyRight:
      case keyNext:
        done = false;
        exitKey = keyNext;
        break;
      case keyQuit:
        exitProgram();
      default:
        if (key != keyNone) beep();  // keyNone has beeped in getKey already
        break;
    }
  }
  setCursorShape(10, 11);
}
