#include "platform/console/console.h"

#include <cstring>

#include "platform/console/keys.h"

Console console;

static const ConsoleBackend* backend = nullptr;

void setConsoleBackend(const ConsoleBackend* newBackend) { backend = newBackend; }

// ---- window geometry --------------------------------------------------------

static int windowLeft() { return console.windowMin & 0xFF; }
static int windowTop() { return console.windowMin >> 8; }
static int windowRight() { return console.windowMax & 0xFF; }
static int windowBottom() { return console.windowMax >> 8; }

static Cell& cellAt(int column, int row) { return console.cells[row * screenColumns + column]; }

// The window stack writes windowMin/windowMax directly, so a corner may lie
// off the screen or the corners may be crossed; every operation works on the
// window cut to the screen and does nothing when that leaves no cell.
static bool windowUsable() {
  return windowLeft() <= windowRight() && windowTop() <= windowBottom() &&
         windowRight() < screenColumns && windowBottom() < screenRows;
}

// The cursor can be left outside the window when the window is changed
// directly; output then starts from the nearest cell inside.
static void keepCursorInWindow() {
  if (console.cursorColumn < windowLeft()) console.cursorColumn = static_cast<uint8_t>(windowLeft());
  if (console.cursorColumn > windowRight()) console.cursorColumn = static_cast<uint8_t>(windowRight());
  if (console.cursorRow < windowTop()) console.cursorRow = static_cast<uint8_t>(windowTop());
  if (console.cursorRow > windowBottom()) console.cursorRow = static_cast<uint8_t>(windowBottom());
}

static void blankRow(int row, int fromColumn) {
  for (int c = fromColumn; c <= windowRight(); ++c) cellAt(c, row) = Cell{' ', console.textAttr};
}

static void scrollWindowUp() {
  for (int r = windowTop(); r < windowBottom(); ++r) {
    std::memcpy(&cellAt(windowLeft(), r), &cellAt(windowLeft(), r + 1),
                sizeof(Cell) * static_cast<std::size_t>(windowRight() - windowLeft() + 1));
  }
  blankRow(windowBottom(), windowLeft());
}

// ---- console operations ------------------------------------------------------

void setTextMode(uint8_t mode) {
  // as on the PC, a mode change clears the screen and resets the window,
  // the cursor and the attribute; any mode other than monochrome 7 is the
  // 80-column colour mode
  console.textMode = (mode == 7 || mode == 2) ? mode : 3;
  console.cells.fill(Cell{' ', 0x07});
  console.windowMin = 0;
  console.windowMax = ((screenRows - 1) << 8) | (screenColumns - 1);
  console.cursorColumn = 0;
  console.cursorRow = 0;
  console.textAttr = 0x07;
  console.cursorStart = 10;
  console.cursorEnd = 11;
}

void setWindow(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x1 > x2 || y1 > y2 || x2 > screenColumns || y2 > screenRows) return;
  console.windowMin = static_cast<uint16_t>(((y1 - 1) << 8) | (x1 - 1));
  console.windowMax = static_cast<uint16_t>(((y2 - 1) << 8) | (x2 - 1));
  console.cursorColumn = static_cast<uint8_t>(x1 - 1);
  console.cursorRow = static_cast<uint8_t>(y1 - 1);
}

void clearWindow() {
  if (!windowUsable()) return;
  for (int r = windowTop(); r <= windowBottom(); ++r) blankRow(r, windowLeft());
  console.cursorColumn = static_cast<uint8_t>(windowLeft());
  console.cursorRow = static_cast<uint8_t>(windowTop());
}

void gotoXY(int x, int y) {
  if (!windowUsable()) return;
  int column = windowLeft() + x - 1;
  int row = windowTop() + y - 1;
  if (x < 1 || y < 1 || column > windowRight() || row > windowBottom()) return;
  console.cursorColumn = static_cast<uint8_t>(column);
  console.cursorRow = static_cast<uint8_t>(row);
}

int whereX() { return console.cursorColumn - windowLeft() + 1; }
int whereY() { return console.cursorRow - windowTop() + 1; }

void insertLine() {
  if (!windowUsable()) return;
  keepCursorInWindow();
  for (int r = windowBottom(); r > console.cursorRow; --r) {
    std::memcpy(&cellAt(windowLeft(), r), &cellAt(windowLeft(), r - 1),
                sizeof(Cell) * static_cast<std::size_t>(windowRight() - windowLeft() + 1));
  }
  blankRow(console.cursorRow, windowLeft());
}

void clearToEndOfLine() {
  if (!windowUsable()) return;
  keepCursorInWindow();
  blankRow(console.cursorRow, console.cursorColumn);
}

// Moves to the start of the next row, scrolling the window when the cursor
// is on its bottom row.
static void lineFeed() {
  console.cursorColumn = static_cast<uint8_t>(windowLeft());
  if (console.cursorRow < windowBottom()) {
    ++console.cursorRow;
  } else {
    scrollWindowUp();
  }
}

void consoleWrite(const std::string& text) {
  if (!windowUsable()) return;
  keepCursorInWindow();
  for (unsigned char ch : text) {
    switch (ch) {
      case 7:
        if (backend != nullptr && backend->bell != nullptr) backend->bell();
        break;
      case 8:  // backspace: one column left, never past the left border
        if (console.cursorColumn > windowLeft()) --console.cursorColumn;
        break;
      case '\r':
        console.cursorColumn = static_cast<uint8_t>(windowLeft());
        break;
      case '\n':
        lineFeed();
        break;
      default:
        cellAt(console.cursorColumn, console.cursorRow) = Cell{ch, console.textAttr};
        // as on the PC, the wrap (and the scroll at the bottom right) comes
        // at once after the window's last column is written
        if (console.cursorColumn < windowRight()) {
          ++console.cursorColumn;
        } else {
          lineFeed();
        }
        break;
    }
  }
}

void consoleWriteLine(const std::string& text) {
  consoleWrite(text);
  consoleWrite("\r\n");
}

void setConsoleCursorShape(uint8_t startLine, uint8_t endLine) {
  console.cursorStart = startLine;
  console.cursorEnd = endLine;
}

void presentConsole() {
  if (backend != nullptr && backend->present != nullptr) backend->present();
}

static const WindowKeySource* windowKeys = nullptr;
// the source whose extended key's scan code is still to be read
static const WindowKeySource* scanCodeFromWindow = nullptr;
static bool scanCodeFromConsole = false;

void setWindowKeySource(const WindowKeySource* source) {
  windowKeys = source;
  scanCodeFromWindow = nullptr;
}

static bool consoleKeyPressed() {
  if (backend == nullptr || backend->keyPressed == nullptr) return false;
  return backend->keyPressed();
}

static bool windowShown() { return windowKeys != nullptr && windowKeys->shown(); }

bool keyPressed() {
  if (windowShown() && windowKeys->keyPressed()) return true;
  return consoleKeyPressed();
}

static int fromConsole() {
  int key = backend->readKey();
  scanCodeFromConsole = key == 0;
  return key;
}

static int fromWindow() {
  int key = windowKeys->readKey();
  scanCodeFromWindow = key == 0 ? windowKeys : nullptr;
  return key;
}

int readKey() {
  if (backend == nullptr || backend->readKey == nullptr) return charEscape;
  presentConsole();
  if (scanCodeFromWindow != nullptr && scanCodeFromWindow == windowKeys) return fromWindow();
  scanCodeFromWindow = nullptr;
  if (!windowShown() || scanCodeFromConsole) return fromConsole();
  for (;;) {
    if (windowKeys->keyPressed()) return fromWindow();
    if (consoleKeyPressed()) return fromConsole();
    windowKeys->wait(10);
  }
}

void startSound(unsigned hz) {
  if (backend != nullptr && backend->startSound != nullptr) backend->startSound(hz);
}

void stopSound() {
  if (backend != nullptr && backend->stopSound != nullptr) backend->stopSound();
}

void delayMs(unsigned ms) {
  if (backend == nullptr || backend->delayMs == nullptr) return;
  presentConsole();
  if (!windowShown()) {
    backend->delayMs(ms);
    return;
  }
  // in slices, so that the window is redrawn when it is uncovered or resized
  while (ms > 0) {
    unsigned step = ms < 20 ? ms : 20;
    backend->delayMs(step);
    windowKeys->keyPressed();
    ms -= step;
  }
}

// ---- the grid as text ----------------------------------------------------

// Code page 437 in UTF-8. The control range shows the PC's glyphs, as
// display memory does; 0 is a blank and 255 the no-break space.
static const char* const cp437Table[256] = {
    " ",  "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶",  "§",  "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    " ",  "!",  "\"", "#",  "$",  "%",  "&",  "'",  "(",  ")",  "*",  "+",  ",",  "-",  ".",  "/",
    "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  ":",  ";",  "<",  "=",  ">",  "?",
    "@",  "A",  "B",  "C",  "D",  "E",  "F",  "G",  "H",  "I",  "J",  "K",  "L",  "M",  "N",  "O",
    "P",  "Q",  "R",  "S",  "T",  "U",  "V",  "W",  "X",  "Y",  "Z",  "[",  "\\", "]",  "^",  "_",
    "`",  "a",  "b",  "c",  "d",  "e",  "f",  "g",  "h",  "i",  "j",  "k",  "l",  "m",  "n",  "o",
    "p",  "q",  "r",  "s",  "t",  "u",  "v",  "w",  "x",  "y",  "z",  "{",  "|",  "}",  "~",  "⌂",
    "Ç",  "ü",  "é",  "â",  "ä",  "à",  "å",  "ç",  "ê",  "ë",  "è",  "ï",  "î",  "ì",  "Ä",  "Å",
    "É",  "æ",  "Æ",  "ô",  "ö",  "ò",  "û",  "ù",  "ÿ",  "Ö",  "Ü",  "¢",  "£",  "¥",  "₧", "ƒ",
    "á",  "í",  "ó",  "ú",  "ñ",  "Ñ",  "ª",  "º",  "¿",  "⌐", "¬",  "½",  "¼",  "¡",  "«",  "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α",  "ß",  "Γ",  "π",  "Σ",  "σ",  "µ",  "τ",  "Φ",  "Θ",  "Ω",  "δ",  "∞", "φ",  "ε",  "∩",
    "≡", "±",  "≥", "≤", "⌠", "⌡", "÷",  "≈", "°",  "∙", "·",  "√", "ⁿ", "²",  "■", "\u00A0",
};

const char* cp437ToUtf8(uint8_t ch) { return cp437Table[ch]; }

std::string screenText() {
  std::string text;
  text.reserve(screenRows * (screenColumns * 3 + 1));
  for (int r = 0; r < screenRows; ++r) {
    for (int c = 0; c < screenColumns; ++c) text += cp437ToUtf8(cellAt(c, r).ch);
    text += '\n';
  }
  return text;
}

std::string screenDump() {
  static const char hex[] = "0123456789ABCDEF";
  std::string text = screenText();
  for (int r = 0; r < screenRows; ++r) {
    for (int c = 0; c < screenColumns; ++c) {
      uint8_t a = cellAt(c, r).attr;
      text += hex[a >> 4];
      text += hex[a & 0x0F];
    }
    text += '\n';
  }
  return text;
}
