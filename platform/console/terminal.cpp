// The ncursesw terminal backend. The console grid stays the single source
// of truth; present() copies only the cells that differ from what was last
// shown into ncurses' screen, and ncurses' own update then sends only the
// changes. Keys are decoded by ncurses' keypad into PC codes and queued one
// byte at a time, so that an extended key is read as 0 and then its scan
// code.
//
// Bytes sent are counted from the kernel's per-thread write accounting
// (/proc/thread-self/io, "wchar") taken around every ncurses call that
// writes: ncurses writes straight to the output descriptor, so a wrapped
// FILE* would never see them.
#include "platform/console/terminal.h"

#include "platform/os/interrupts.h"

// before term.h, whose capability macros (bell, lines, ...) would clash
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "platform/os/system.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <term.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <string>

namespace {

SCREEN* terminalScreen = nullptr;
bool running = false;
int outFd = -1;
int inFd = -1;
bool unicodeOutput = false;

// colour pairs: 16 = one pair for each of the 16 x 8 PC foreground and
// background colours; 8 = bright foregrounds shown as bold; 0 = monochrome
int colourDepth = 0;
bool pairsFromOne = true;  // false: 64 pairs only, white on black is pair 0

// What the terminal shows, to touch only the cells that changed; invalid
// after a resize or the size message.
std::array<Cell, screenColumns * screenRows> shown{};
bool shownValid = false;
uint8_t shownMode = 0;
int shownCursorVisibility = -1;
bool showingSizeMessage = false;

std::deque<uint8_t> keyQueue;

uint64_t bytesWritten = 0;
int ioAccountingFd = -1;

uint64_t lastPresentMs = 0;
uint64_t lastPollMs = 0;
bool soundOn = false;
uint64_t soundStoppedMs = 0;

// For the signal handler: the terminal modes from before the start and the
// bytes that undo ours (attributes off, cursor normal, keypad local, normal
// screen), prepared in advance because a handler may only write and set modes.
struct termios savedModes;
bool haveSavedModes = false;
char restoreBytes[256];
std::size_t restoreLength = 0;
const int handledSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE};
struct sigaction previousActions[sizeof handledSignals / sizeof handledSignals[0]];
volatile sig_atomic_t restoring = 0;

uint64_t nowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// ---- byte accounting ---------------------------------------------------

uint64_t writtenSoFar() {
  if (ioAccountingFd < 0) return 0;
  char text[512];
  ssize_t n = pread(ioAccountingFd, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  text[n] = '\0';
  const char* field = std::strstr(text, "wchar:");
  return field == nullptr ? 0 : std::strtoull(field + 6, nullptr, 10);
}

// Runs one ncurses call that may write and adds the bytes it wrote.
template <typename Call>
void counted(Call call) {
  uint64_t before = writtenSoFar();
  call();
  uint64_t after = writtenSoFar();
  if (after > before) bytesWritten += after - before;
}

// ---- restoring the terminal from a signal ------------------------------------

void appendCapability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return;
  // padding ("$<5>") is for tputs; written raw it would show
  for (const char* p = value; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* close = std::strchr(p, '>');
      if (close != nullptr) {
        p = close;
        continue;
      }
    }
    if (restoreLength < sizeof restoreBytes) restoreBytes[restoreLength++] = *p;
  }
}

void prepareRestoreBytes() {
  restoreLength = 0;
  appendCapability("sgr0");
  appendCapability("cnorm");
  appendCapability("rmkx");
  char* rmcup = tigetstr("rmcup");
  if (rmcup == nullptr || rmcup == reinterpret_cast<char*>(-1) || rmcup[0] == '\0') {
    // no alternate screen: at least start the shell's prompt on a new line
    const char lineEnd[] = "\r\n";
    for (const char* p = lineEnd; *p != '\0' && restoreLength < sizeof restoreBytes; ++p) restoreBytes[restoreLength++] = *p;
  } else {
    appendCapability("rmcup");
  }
}

void restoreFromSignal(int signalNumber) {
  if (!restoring) {
    restoring = 1;
    // a stop, not a crash: the binary TIFF being written goes too
    if (signalNumber == SIGTERM || signalNumber == SIGHUP || signalNumber == SIGINT || signalNumber == SIGQUIT)
      undoWorkInProgress(true);
    if (running) {
      std::size_t done = 0;
      while (done < restoreLength) {
        ssize_t n = write(outFd, restoreBytes + done, restoreLength - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      if (haveSavedModes) tcsetattr(inFd, TCSADRAIN, &savedModes);
    }
  }
  // then end the way the signal would have ended the program: through the
  // handler that was there before (a sanitizer's report on SIGSEGV), else
  // the default action; this handler runs with the signal not blocked
  for (std::size_t i = 0; i < sizeof handledSignals / sizeof handledSignals[0]; ++i) {
    if (handledSignals[i] == signalNumber) sigaction(signalNumber, &previousActions[i], nullptr);
  }
  raise(signalNumber);
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
  _exit(128 + signalNumber);
}

void installSignalHandlers() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = restoreFromSignal;
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < sizeof handledSignals / sizeof handledSignals[0]; ++i) {
    sigaction(handledSignals[i], nullptr, &previousActions[i]);
    // a signal the user chose to ignore (nohup) stays ignored
    if ((previousActions[i].sa_flags & SA_SIGINFO) == 0 && previousActions[i].sa_handler == SIG_IGN) continue;
    sigaction(handledSignals[i], &action, nullptr);
  }
}

void removeSignalHandlers() {
  for (std::size_t i = 0; i < sizeof handledSignals / sizeof handledSignals[0]; ++i) {
    sigaction(handledSignals[i], &previousActions[i], nullptr);
  }
}

// ---- characters and attributes -----------------------------------------------

std::array<wchar_t, 256> codePoints{};

void buildCodePoints() {
  for (int ch = 0; ch < 256; ++ch) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(cp437ToUtf8(static_cast<uint8_t>(ch)));
    uint32_t cp;
    if (s[0] < 0x80) {
      cp = s[0];
    } else if (s[0] < 0xE0) {
      cp = ((s[0] & 0x1Fu) << 6) | (s[1] & 0x3Fu);
    } else if (s[0] < 0xF0) {
      cp = ((s[0] & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
    } else {
      cp = ((s[0] & 0x07u) << 18) | ((s[1] & 0x3Fu) << 12) | ((s[2] & 0x3Fu) << 6) | (s[3] & 0x3Fu);
    }
    codePoints[ch] = static_cast<wchar_t>(cp);
  }
  codePoints[0xFF] = L' ';  // the no-break space: a plain blank on a terminal
}

// Without a UTF-8 locale only ASCII and the terminal's line-drawing set are
// safe; double lines become single ones.
chtype asciiFallback(uint8_t ch) {
  if (ch >= 32 && ch < 127) return ch;
  switch (ch) {
    case 0xB3: case 0xBA: return ACS_VLINE;
    case 0xC4: case 0xCD: return ACS_HLINE;
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return ACS_ULCORNER;
    case 0xBF: case 0xBB: case 0xB7: case 0xB8: return ACS_URCORNER;
    case 0xC0: case 0xC8: case 0xD3: case 0xD4: return ACS_LLCORNER;
    case 0xD9: case 0xBC: case 0xBD: case 0xBE: return ACS_LRCORNER;
    case 0xC3: case 0xCC: case 0xC6: case 0xC7: return ACS_LTEE;
    case 0xB4: case 0xB9: case 0xB5: case 0xB6: return ACS_RTEE;
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return ACS_TTEE;
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return ACS_BTEE;
    case 0xC5: case 0xCE: case 0xD7: case 0xD8: return ACS_PLUS;
    case 0xB0: case 0xB1: case 0xB2: return ACS_CKBOARD;
    case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: case 0xFE: return ACS_BLOCK;
    case 0x18: return ACS_UARROW;
    case 0x19: return ACS_DARROW;
    case 0x1A: return ACS_RARROW;
    case 0x1B: return ACS_LARROW;
    case 0x07: case 0xF9: case 0xFA: return ACS_BULLET;
    case 0xF8: return ACS_DEGREE;
    case 0xF1: return ACS_PLMINUS;
    case 0xF3: return ACS_LEQUAL;
    case 0xF2: return ACS_GEQUAL;
    case 0xFD: return '2';
    case 0x00: case 0xFF: return ' ';
    default: return '?';
  }
}

// PC colour numbers (blue 1, green 2, cyan 3, red 4, ...) in curses order.
const short cursesColour[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                               COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

short pairFor(int foreground, int background) {
  int index = colourDepth == 16 ? background * 16 + foreground : background * 8 + (foreground & 7);
  if (pairsFromOne) return static_cast<short>(index + 1);
  // 64 pairs: pair 0 is white on black, and black on black takes its number
  if (index == 7) return 0;
  if (index == 0) return 7;
  return static_cast<short>(index);
}

void setUpColours() {
  colourDepth = 0;
  if (!has_colors() || start_color() != OK) return;
  if (COLORS >= 16 && COLOR_PAIRS >= 129) {
    colourDepth = 16;
    pairsFromOne = true;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 65) {
    colourDepth = 8;
    pairsFromOne = true;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    colourDepth = 8;
    pairsFromOne = false;
  } else {
    return;
  }
  int foregrounds = colourDepth == 16 ? 16 : 8;
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < foregrounds; ++fg) {
      short pair = pairFor(fg, bg);
      if (pair == 0) continue;
      short f = static_cast<short>(cursesColour[fg & 7] + ((fg & 8) ? 8 : 0));
      init_pair(pair, f, cursesColour[bg]);
    }
  }
}

// A monochrome screen shows the PC attribute as the monochrome adapter did:
// dark text on a lighter ground reversed, blue on black underlined, the
// bright bit bold, black on black invisible.
attr_t monochromeAttributes(uint8_t attribute) {
  int fg = attribute & 0x0F;
  int bg = (attribute >> 4) & 7;
  attr_t result = A_NORMAL;
  if (fg == 0 && bg == 0) {
    result |= A_INVIS;
  } else if (bg != 0 && bg > (fg & 7)) {
    result |= A_REVERSE;
  } else if ((fg & 7) == 1 && bg == 0) {
    result |= A_UNDERLINE;
  }
  if (fg & 8) result |= A_BOLD;
  if (attribute & 0x80) result |= A_BLINK;
  return result;
}

void drawCell(int row, int column, Cell cell) {
  attr_t attributes;
  short pair = 0;
  if (colourDepth == 0 || console.textMode == 7) {
    attributes = monochromeAttributes(cell.attr);
  } else {
    int fg = cell.attr & 0x0F;
    int bg = (cell.attr >> 4) & 7;
    pair = pairFor(fg, bg);
    attributes = (cell.attr & 0x80) ? A_BLINK : A_NORMAL;
    if (colourDepth == 8 && (fg & 8)) attributes |= A_BOLD;
  }
  if (unicodeOutput) {
    wchar_t text[2] = {codePoints[cell.ch], L'\0'};
    cchar_t wide;
    setcchar(&wide, text, attributes, pair, nullptr);
    mvadd_wch(row, column, &wide);
  } else {
    mvaddch(row, column, asciiFallback(cell.ch) | attributes | COLOR_PAIR(pair));
  }
}

// ---- presenting --------------------------------------------------------------

bool screenTooSmall() { return LINES < screenRows || COLS < screenColumns; }

void showSizeMessage() {
  // one sentence a line, so that the sizes stay together; a line wider
  // than the terminal is broken at its spaces
  const std::string messageLines[] = {
      "filum needs a terminal of at least 80 x 25;",
      "this one is " + std::to_string(COLS) + " x " + std::to_string(LINES) + ".",
      "Enlarge it, or press Ctrl-C to quit.",
  };
  erase();
  attrset(A_NORMAL);
  std::size_t width = COLS > 0 ? static_cast<std::size_t>(COLS) : 1;
  int row = 0;
  for (const std::string& line : messageLines) {
    std::size_t start = 0;
    while (start < line.size() && row < LINES) {
      std::size_t end = start + width;
      if (end >= line.size()) {
        end = line.size();
      } else {
        std::size_t space = line.rfind(' ', end);
        if (space != std::string::npos && space > start) end = space;
      }
      mvaddnstr(row++, 0, line.c_str() + start, static_cast<int>(end - start));
      start = end;
      while (start < line.size() && line[start] == ' ') ++start;
    }
  }
  curs_set(0);
  shownCursorVisibility = 0;
  counted([] { refresh(); });
  showingSizeMessage = true;
  shownValid = false;
}

int cursorVisibility() {
  if (console.cursorStart > console.cursorEnd) return 0;
  if (console.cursorColumn >= screenColumns || console.cursorRow >= screenRows) return 0;
  // a cursor of more than a few scan lines is the tall (insert mode) one
  return console.cursorEnd - console.cursorStart >= 4 ? 2 : 1;
}

void terminalPresent() {
  if (!running) return;
  lastPresentMs = nowMs();
  if (screenTooSmall()) {
    showSizeMessage();
    return;
  }
  if (showingSizeMessage) {
    erase();
    showingSizeMessage = false;
  }
  if (shownMode != console.textMode) shownValid = false;
  for (int r = 0; r < screenRows; ++r) {
    for (int c = 0; c < screenColumns; ++c) {
      const Cell& cell = console.cells[r * screenColumns + c];
      Cell& old = shown[r * screenColumns + c];
      if (shownValid && old.ch == cell.ch && old.attr == cell.attr) continue;
      drawCell(r, c, cell);
      old = cell;
    }
  }
  shownValid = true;
  shownMode = console.textMode;
  int visibility = cursorVisibility();
  if (visibility != shownCursorVisibility) {
    // curs_set fails on terminals without the wanted form; then try plain visible
    counted([&] {
      if (curs_set(visibility) == ERR && visibility == 2) curs_set(1);
    });
    shownCursorVisibility = visibility;
  }
  if (visibility != 0) move(console.cursorRow, console.cursorColumn);
  counted([] { refresh(); });
}

void redrawAll() {
  shownValid = false;
  clearok(curscr, TRUE);
  terminalPresent();
}

// ---- keys ----------------------------------------------------------------

void queueExtended(uint8_t scanCode) {
  keyQueue.push_back(0);
  keyQueue.push_back(scanCode);
}

// Scan code of a curses function key, 0 when the program has no use for it.
uint8_t scanCodeOf(int key) {
  switch (key) {
    case KEY_UP: return scanUp;
    case KEY_DOWN: return scanDown;
    case KEY_LEFT: return scanLeft;
    case KEY_RIGHT: return scanRight;
    case KEY_HOME: case KEY_A1: return scanHome;
    case KEY_END: case KEY_C1: return scanEnd;
    case KEY_PPAGE: case KEY_A3: return scanPageUp;
    case KEY_NPAGE: case KEY_C3: return scanPageDown;
    case KEY_IC: return scanInsert;
    case KEY_DC: return scanDelete;
    case KEY_BTAB: return scanShiftTab;
    default: break;
  }
  if (key >= KEY_F(1) && key <= KEY_F(10)) return static_cast<uint8_t>(scanF1 + key - KEY_F(1));
  if (key == KEY_F(11)) return scanF11;
  if (key == KEY_F(12)) return scanF12;
  return 0;
}

void queueCharacter(wint_t ch) {
  if (ch == charDelete || ch == charBackspace) {
    keyQueue.push_back(charBackspace);
  } else if (ch == '\r' || ch == '\n') {
    keyQueue.push_back(charEnter);
  } else if (ch < 128) {
    keyQueue.push_back(static_cast<uint8_t>(ch));
  } else {
    // typed text beyond ASCII: its code page 437 character, if it has one
    for (int i = 128; i < 255; ++i) {
      if (static_cast<wint_t>(codePoints[i]) == ch) {
        keyQueue.push_back(static_cast<uint8_t>(i));
        return;
      }
    }
  }
}

// Reads one terminal key (waiting up to timeoutMs; -1 waits for ever) into
// the queue. false: nothing came.
bool fetchKey(int timeoutMs) {
  wint_t ch;
  timeout(timeoutMs);
  int kind = ERR;
  counted([&] { kind = get_wch(&ch); });
  if (kind == ERR) return false;
  if (kind == KEY_CODE_YES) {
    if (ch == KEY_RESIZE) {
      redrawAll();
      return true;
    }
    if (ch == KEY_BACKSPACE) {
      keyQueue.push_back(charBackspace);
    } else if (ch == KEY_ENTER) {
      keyQueue.push_back(charEnter);
    } else if (uint8_t scan = scanCodeOf(static_cast<int>(ch)); scan != 0) {
      queueExtended(scan);
    }
    return true;
  }
  if (ch != charEscape) {
    queueCharacter(ch);
    return true;
  }
  // Esc: a letter already waiting behind it (within ncurses' Esc delay) makes
  // it an Alt-letter; nothing waiting is the Esc key itself, answered at once
  wint_t next;
  timeout(0);
  int nextKind = ERR;
  counted([&] { nextKind = get_wch(&next); });
  if (nextKind == OK && next < 128 && ((next | 0x20) >= 'a' && (next | 0x20) <= 'z')) {
    queueExtended(letterScanCodes[(next | 0x20) - 'a']);
    return true;
  }
  keyQueue.push_back(charEscape);
  if (nextKind == OK) {
    unget_wch(next);
  } else if (nextKind == KEY_CODE_YES) {
    // Alt with a function key: the key alone
    if (next == KEY_RESIZE) {
      redrawAll();
    } else if (uint8_t scan = scanCodeOf(static_cast<int>(next)); scan != 0) {
      keyQueue.pop_back();
      queueExtended(scan);
    }
  }
  return true;
}

bool isQuitKey(const std::deque<uint8_t>& keys, std::size_t at) {
  if (keys[at] == charCtrlC) return true;
  if (keys[at] == 0 && at + 1 < keys.size()) {
    uint8_t scan = keys[at + 1];
    return scan == scanAltX || scan == scanAltQ || scan == scanAltF;
  }
  return false;
}

// Waits for one terminal key. A wait for ever that brings nothing, again
// and again, means the terminal has gone away (its input closed): the
// program ends rather than spin.
void waitForKey() {
  for (unsigned failures = 0; !fetchKey(-1);) {
    if (++failures >= 100) {
      stopTerminal();
      std::fputs("filum: the terminal's input has closed\n", stderr);
      exitWithCode(1);
    }
  }
}

// While the terminal is too small, keys are not for the program: a quit key
// ends it, a resize may end the wait, everything else is dropped.
void waitUntilLargeEnough() {
  while (running && screenTooSmall()) {
    if (!showingSizeMessage) showSizeMessage();
    keyQueue.clear();
    waitForKey();
    for (std::size_t i = 0; i < keyQueue.size(); ++i) {
      if (isQuitKey(keyQueue, i)) exitWithCode(0);
    }
  }
  keyQueue.clear();
}

bool terminalKeyPressed() {
  if (!keyQueue.empty()) return true;
  if (!running) return false;
  // the analysis asks between image rows: the screen and the keyboard are
  // looked at no more than every 10 ms, so that asking costs nothing
  uint64_t now = nowMs();
  if (now - lastPollMs < 10) return false;
  lastPollMs = now;
  if (now - lastPresentMs >= 30) terminalPresent();
  while (fetchKey(0)) {
  }
  return !keyQueue.empty();
}

int terminalReadKey() {
  if (!running) return 27;
  while (keyQueue.empty()) {
    if (screenTooSmall()) waitUntilLargeEnough();
    terminalPresent();
    waitForKey();
  }
  int key = keyQueue.front();
  keyQueue.pop_front();
  return key;
}

// ---- sound and time ------------------------------------------------------

void ringBell() {
  counted([] { beep(); });
}

// A terminal has no tones, only its bell: one ring for each burst of tones
// (the error beep is 18 tones 1 ms apart).
void terminalStartSound(unsigned) {
  if (!running) return;
  if (!soundOn && nowMs() - soundStoppedMs > 50) ringBell();
  soundOn = true;
}

void terminalStopSound() {
  soundOn = false;
  soundStoppedMs = nowMs();
}

void terminalDelayMs(unsigned ms) {
  uint64_t end = nowMs() + ms;
  for (;;) {
    uint64_t now = nowMs();
    if (now >= end) break;
    uint64_t step = end - now > 20 ? 20 : end - now;
    struct timespec ts = {0, static_cast<long>(step) * 1000000L};
    nanosleep(&ts, nullptr);
    // keep the screen right across a resize during a long pause; keys
    // typed meanwhile stay queued
    if (running && ms > 20) {
      while (fetchKey(0)) {
      }
    }
  }
}

void terminalBell() {
  if (running) ringBell();
}

const ConsoleBackend terminalBackend = {
    terminalPresent, terminalKeyPressed, terminalReadKey, terminalStartSound,
    terminalStopSound, terminalDelayMs, terminalBell,
};

// Sequences some terminals send for the editing keys whatever their
// terminfo entry says (cursor keys in normal mode, rxvt and VT220 forms).
void defineCommonKeys() {
  struct Sequence {
    const char* bytes;
    int key;
  };
  const Sequence sequences[] = {
      {"\x1b[A", KEY_UP},     {"\x1b[B", KEY_DOWN},   {"\x1b[C", KEY_RIGHT},  {"\x1b[D", KEY_LEFT},
      {"\x1bOA", KEY_UP},     {"\x1bOB", KEY_DOWN},   {"\x1bOC", KEY_RIGHT},  {"\x1bOD", KEY_LEFT},
      {"\x1b[H", KEY_HOME},   {"\x1b[F", KEY_END},    {"\x1bOH", KEY_HOME},   {"\x1bOF", KEY_END},
      {"\x1b[1~", KEY_HOME},  {"\x1b[4~", KEY_END},   {"\x1b[7~", KEY_HOME},  {"\x1b[8~", KEY_END},
      {"\x1b[2~", KEY_IC},    {"\x1b[3~", KEY_DC},    {"\x1b[5~", KEY_PPAGE}, {"\x1b[6~", KEY_NPAGE},
      {"\x1b[Z", KEY_BTAB},
  };
  for (const Sequence& s : sequences) {
    if (key_defined(s.bytes) == 0) define_key(s.bytes, s.key);
  }
}

bool useUtf8Locale() {
  // only the character type: numbers in reports keep the C locale's point
  if (std::setlocale(LC_CTYPE, "") != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return true;
  if (std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return true;
  std::setlocale(LC_CTYPE, "C");
  return false;
}

}  // namespace

bool startTerminal() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("filum: standard input and output must be a terminal (for runs without one, use filum-batch)\n", stderr);
    return false;
  }
  return startTerminalOn(stdout, stdin, nullptr);
}

bool startTerminalOn(std::FILE* out, std::FILE* in, const char* termName) {
  if (running) return true;
  if (out == nullptr || in == nullptr) return false;
  std::fflush(out);
  outFd = fileno(out);
  inFd = fileno(in);
  const char* name = termName != nullptr ? termName : std::getenv("TERM");
  if (name == nullptr || name[0] == '\0') {
    std::fputs("filum: TERM is not set, so the terminal's type is unknown\n", stderr);
    return false;
  }
  int setupError = 0;
  if (setupterm(name, outFd, &setupError) != OK) {
    std::fprintf(stderr, "filum: the terminal type \"%s\" is not known here\n", name);
    return false;
  }
  del_curterm(cur_term);

  unicodeOutput = useUtf8Locale();
  buildCodePoints();
  haveSavedModes = tcgetattr(inFd, &savedModes) == 0;
  ioAccountingFd = open("/proc/thread-self/io", O_RDONLY | O_CLOEXEC);

  // our handlers go in first, so ncurses leaves SIGINT and SIGTERM to us
  installSignalHandlers();
  terminalScreen = newterm(name, out, in);
  if (terminalScreen == nullptr) {
    removeSignalHandlers();
    std::fprintf(stderr, "filum: the terminal \"%s\" cannot be used\n", name);
    return false;
  }
  set_term(terminalScreen);
  // a sink that is no terminal (a benchmark's) has no size of its own
  if (!isatty(outFd)) resize_term(screenRows, screenColumns);
  prepareRestoreBytes();
  raw();  // Ctrl-C is a key (3), not a signal
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  idlok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  set_escdelay(25);
  setUpColours();
  defineCommonKeys();

  running = true;
  shownValid = false;
  shownCursorVisibility = -1;
  showingSizeMessage = false;
  keyQueue.clear();
  bytesWritten = 0;
  soundOn = false;
  soundStoppedMs = 0;
  lastPresentMs = 0;
  lastPollMs = 0;

  static bool cleanupRegistered = false;
  if (!cleanupRegistered) {
    addExitCleanup(stopTerminal);
    cleanupRegistered = true;
  }
  setConsoleBackend(&terminalBackend);
  counted([] {
    erase();
    refresh();
  });
  return true;
}

void stopTerminal() {
  if (!running) return;
  setConsoleBackend(nullptr);
  char* rmcup = tigetstr("rmcup");
  bool alternateScreen = rmcup != nullptr && rmcup != reinterpret_cast<char*>(-1) && rmcup[0] != '\0';
  counted([] {
    attrset(A_NORMAL);
    curs_set(1);
    endwin();
  });
  // without an alternate screen the grid stays on the terminal: start the
  // shell's prompt on a line of its own
  if (!alternateScreen) counted([] { (void)!write(outFd, "\r\n", 2); });
  running = false;
  delscreen(terminalScreen);
  terminalScreen = nullptr;
  if (haveSavedModes) tcsetattr(inFd, TCSADRAIN, &savedModes);
  removeSignalHandlers();
  if (ioAccountingFd >= 0) {
    close(ioAccountingFd);
    ioAccountingFd = -1;
  }
}

uint64_t terminalBytesWritten() { return bytesWritten; }
