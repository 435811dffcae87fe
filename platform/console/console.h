// The text console: an 80 x 25 grid of code page 437 characters with PC
// attributes, which is the screen's single source of truth (as display
// memory was), the console's current text window, its cursor and textAttr,
// console output that wraps and scrolls, the keyboard with PC key codes,
// the speaker and the millisecond delay.
//
// The grid and the window logic are common code. What differs between the
// real terminal and the tests is a backend (a record of function pointers):
// the ncursesw terminal renders the grid and decodes terminal keys; the
// headless backend scripts keys, keeps virtual time and records bells.
// The layers above never see which backend is in use.
#pragma once

#include <array>
#include <cstdint>
#include <string>

constexpr int screenColumns = 80;
constexpr int screenRows = 25;

// One cell: a code page 437 character and a PC attribute (bits 0-3
// foreground, 4-6 background, 7 blink).
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
};

struct Console {
  std::array<Cell, screenColumns * screenRows> cells{};  // row-major, 0-based
  // current text window: 0-based screen column in the low byte, row in the
  // high byte; both corners inclusive
  uint16_t windowMin = 0;
  uint16_t windowMax = ((screenRows - 1) << 8) | (screenColumns - 1);
  uint8_t cursorColumn = 0;  // absolute, 0-based
  uint8_t cursorRow = 0;
  uint8_t textAttr = 0x07;
  uint8_t cursorStart = 10, cursorEnd = 11;  // cursor shape in scan lines
  uint8_t textMode = 3;  // 3 colour, 7 monochrome
};

extern Console console;

// ---- the backend seam -----------------------------------------------------

struct ConsoleBackend {
  void (*present)();              // show the grid and the cursor (only changed cells)
  bool (*keyPressed)();           // a key is waiting
  int (*readKey)();               // one byte; an extended key is 0, then its scan code
  void (*startSound)(unsigned hz);
  void (*stopSound)();
  void (*delayMs)(unsigned ms);
  void (*bell)();                 // character 7 written to the console
};

// Installs a backend (nullptr: none; output is kept in the grid only and
// reading a key returns 27).
void setConsoleBackend(const ConsoleBackend* backend);

// A second keyboard: the graphics window, whose keys arrive in the same
// PC codes. While one is installed and shown, keyPressed and readKey look at both
// (the two bytes of an extended key come from the same one) and waits keep
// the window's events flowing.
struct WindowKeySource {
  bool (*shown)();            // the window is on the screen (else only the console is read)
  bool (*keyPressed)();       // takes the window's pending events; true when a key is queued
  int (*readKey)();           // the next queued byte (only after keyPressed said so)
  void (*wait)(unsigned ms);  // waits up to ms for the window's next event
};
void setWindowKeySource(const WindowKeySource* source);

// ---- console operations ------------------------------------------------------

// Selects a text mode: 2 and 3 are colour (80 columns), 7 monochrome.
void setTextMode(uint8_t mode);

// 1-based inclusive screen corners; puts the cursor at the window's top
// left. A call with x1 > x2, y1 > y2, a zero corner or a corner beyond the
// screen is ignored.
void setWindow(int x1, int y1, int x2, int y2);

void clearWindow();               // blank in textAttr, cursor to top left
void gotoXY(int x, int y);        // window-relative, 1-based; outside the window: ignored
int whereX();                     // window-relative, 1-based
int whereY();
void insertLine();                // rows from the cursor row down move one row; cursor row blank
void clearToEndOfLine();          // from the cursor to the window's right border, in textAttr

// Console output at the cursor in textAttr: wraps at the window's right
// border, scrolls the window up past its bottom row; "\n" (or "\r\n") goes to
// the start of the next row; character 7 rings the bell. As on the PC the
// wrap comes as soon as the last column is written, so a line that fills
// the window's width and then ends leaves an empty row; "\r" goes to the
// row's first column and character 8 one column left.
void consoleWrite(const std::string& text);
void consoleWriteLine(const std::string& text);  // text, then a line end

// Cursor shape in scan lines: (10, 11) normal, (1, 9) tall, start after end hidden.
void setConsoleCursorShape(uint8_t startLine, uint8_t endLine);

// Shows the grid now (otherwise it is shown before every key wait and delay).
void presentConsole();

bool keyPressed();                // the terminal looks at most every 10 ms: cheap between image rows
int readKey();                    // extended keys: 0, then the scan code on the next call
void startSound(unsigned hz);
void stopSound();
void delayMs(unsigned ms);

// ---- the grid as text ----------------------------------------------------

// Unicode (UTF-8) of a code page 437 character: box lines, arrows, the
// bullet, the superscript two, and the rest of the page.
const char* cp437ToUtf8(uint8_t ch);

// The screen as 25 lines of UTF-8 text (no attributes).
std::string screenText();

// The screen as 25 lines of text followed by 25 lines of attributes, two
// hex digits a cell: the form screen tests compare with expected files.
std::string screenDump();
