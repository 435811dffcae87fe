// The console grid: window rectangles, cursor, output with wrap and scroll,
// line insertion, the bell, the code page and the text dump.
#include <gtest/gtest.h>

#include <iconv.h>

#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/headless.h"

namespace {

// Characters of one screen row (1-based), columns from..to inclusive.
std::string rowText(int row, int from = 1, int to = screenColumns) {
  std::string text;
  // Cells are stored row after row, so column 1 of row 2 is cell 80. The bytes are taken as they
  // are, not turned into UTF-8.
  for (int c = from; c <= to; ++c) text += static_cast<char>(console.cells[(row - 1) * screenColumns + c - 1].ch);
  return text;
}

uint8_t attrAt(int column, int row) { return console.cells[(row - 1) * screenColumns + column - 1].attr; }

// Writes the cells directly, so window, cursor and textAttr stay as they are. Attribute 0x07 marks
// the cells that a later write in another colour has not touched.
void fillScreen(char ch) {
  for (Cell& cell : console.cells) cell = Cell{static_cast<uint8_t>(ch), 0x07};
}

class ConsoleTest : public ::testing::Test {
 protected:
  // Every test starts from a fresh console; the bell count of exactly 3 and the blank rows
  // expected further down depend on it.
  void SetUp() override { startHeadlessConsole(); }
};

TEST_F(ConsoleTest, SetWindowTakesGoodRectanglesAndIgnoresBadOnes) {
  struct Case {
    const char* id;
    int x1, y1, x2, y2;
    bool taken;
  };
  const Case cases[] = {
      {"whole screen", 1, 1, 80, 25, true},
      {"one cell", 80, 25, 80, 25, true},
      {"inner", 10, 5, 20, 8, true},
      {"x1 > x2", 21, 5, 20, 8, false},
      {"y1 > y2", 10, 9, 20, 8, false},
      {"zero column", 0, 5, 20, 8, false},
      {"zero row", 10, 0, 20, 8, false},
      {"beyond right", 10, 5, 81, 8, false},
      {"beyond bottom", 10, 5, 20, 26, false},
      {"negative", -1, 5, 20, 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Each case starts from the same window with the cursor away from its home, so a refused
    // rectangle shows in both being kept and a taken one in the cursor going to 1,1.
    setWindow(3, 4, 40, 12);
    gotoXY(5, 5);
    setWindow(c.x1, c.y1, c.x2, c.y2);
    if (c.taken) {
      // A corner is packed with the row in the high byte and the column in the low byte, both from
      // 0: column 10, row 5 becomes (4 << 8) | 9.
      EXPECT_EQ(console.windowMin, ((c.y1 - 1) << 8) | (c.x1 - 1));
      EXPECT_EQ(console.windowMax, ((c.y2 - 1) << 8) | (c.x2 - 1));
      EXPECT_EQ(whereX(), 1);
      EXPECT_EQ(whereY(), 1);
    } else {
      EXPECT_EQ(console.windowMin, (3 << 8) | 2);
      EXPECT_EQ(console.windowMax, (11 << 8) | 39);
      EXPECT_EQ(whereX(), 5);
      EXPECT_EQ(whereY(), 5);
    }
  }
}

TEST_F(ConsoleTest, GotoXYIsWindowRelativeAndIgnoresPositionsOutside) {
  setWindow(11, 6, 20, 10);  // 10 x 5
  struct Case {
    int x, y;
    bool taken;
  };
  const Case cases[] = {{1, 1, true},  {10, 5, true},  {4, 3, true},  {0, 3, false},
                        {4, 0, false}, {11, 3, false}, {4, 6, false}, {-3, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    gotoXY(2, 2);
    gotoXY(c.x, c.y);
    EXPECT_EQ(whereX(), c.taken ? c.x : 2);
    EXPECT_EQ(whereY(), c.taken ? c.y : 2);
    if (c.taken) {
      // The stored cursor counts from 0 on the whole screen, not in the window: 4,3 is kept as
      // column 13, row 7.
      EXPECT_EQ(console.cursorColumn, 10 + c.x - 1);
      EXPECT_EQ(console.cursorRow, 5 + c.y - 1);
    }
  }
}

TEST_F(ConsoleTest, OutputWrapsAtTheRightBorderAndScrollsPastTheBottom) {
  fillScreen('.');
  setWindow(3, 2, 6, 4);  // 4 columns, 3 rows
  console.textAttr = 0x1E;
  consoleWrite("abcdefghij");
  EXPECT_EQ(rowText(2, 1, 8), "..abcd..");
  EXPECT_EQ(rowText(3, 1, 8), "..efgh..");
  EXPECT_EQ(rowText(4, 1, 8), "..ij....");
  EXPECT_EQ(attrAt(3, 2), 0x1E);
  EXPECT_EQ(attrAt(2, 2), 0x07);
  EXPECT_EQ(whereX(), 3);
  EXPECT_EQ(whereY(), 3);

  consoleWrite("kl");  // fills the bottom row: the wrap scrolls at once
  EXPECT_EQ(rowText(2, 1, 8), "..efgh..");
  EXPECT_EQ(rowText(3, 1, 8), "..ijkl..");
  EXPECT_EQ(rowText(4, 1, 8), "..    ..");
  EXPECT_EQ(whereX(), 1);
  EXPECT_EQ(whereY(), 3);
  // mnop fills the blank bottom row and scrolls it up at once; q then starts the new bottom row.
  consoleWrite("mnopq");
  EXPECT_EQ(rowText(1, 1, 8), "........") << "the rows around the window are not touched";
  EXPECT_EQ(rowText(2, 1, 8), "..ijkl..");
  EXPECT_EQ(rowText(3, 1, 8), "..mnop..");
  EXPECT_EQ(rowText(4, 1, 8), "..q   ..");
  EXPECT_EQ(rowText(5, 1, 8), "........");
  EXPECT_EQ(attrAt(6, 4), 0x1E) << "the new row is blank in textAttr";
}

TEST_F(ConsoleTest, LineEndsAndControlCharacters) {
  struct Case {
    const char* id;
    const char* text;
    const char* row1;
    const char* row2;
    const char* row3;
    int x, y;
  };
  // Three rules explain the trickier cases. A newline also returns to column 1. A backspace moves
  // without erasing, so X replaces b and c stays. A full row has already wrapped when its line end
  // comes: abcde leaves the cursor on row 2, and the line end takes f to row 3.
  const Case cases[] = {
      {"newline starts the next row", "ab\ncd", "ab   ", "cd   ", "     ", 3, 2},
      {"carriage return goes to column 1", "abc\rX", "Xbc  ", "     ", "     ", 2, 1},
      {"cr lf is one line end", "ab\r\ncd\r\n", "ab   ", "cd   ", "     ", 1, 3},
      {"backspace steps left", "abc\b\bX", "aXc  ", "     ", "     ", 3, 1},
      {"backspace stops at the border", "\bX", "X    ", "     ", "     ", 2, 1},
      {"bell is not written", "a\ab", "ab   ", "     ", "     ", 3, 1},
      {"newline on the bottom row scrolls", "1\n2\n3\n4", "2    ", "3    ", "4    ", 2, 3},
      {"a full row wraps before the line end", "abcde\r\nf", "abcde", "     ", "f    ", 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    setWindow(1, 1, 5, 3);
    // setWindow() homes the cursor but leaves the text of the case before on the screen.
    clearWindow();
    consoleWrite(c.text);
    EXPECT_EQ(rowText(1, 1, 5), c.row1);
    EXPECT_EQ(rowText(2, 1, 5), c.row2);
    EXPECT_EQ(rowText(3, 1, 5), c.row3);
    EXPECT_EQ(whereX(), c.x);
    EXPECT_EQ(whereY(), c.y);
  }
}

TEST_F(ConsoleTest, WriteLineEndsTheLine) {
  setWindow(1, 1, 10, 3);
  consoleWriteLine("one");
  consoleWriteLine("two");
  EXPECT_EQ(rowText(1, 1, 5), "one  ");
  EXPECT_EQ(rowText(2, 1, 5), "two  ");
  EXPECT_EQ(whereX(), 1);
  EXPECT_EQ(whereY(), 3);
}

TEST_F(ConsoleTest, CharacterSevenRingsTheBellOncePerCharacter) {
  consoleWrite("\a");
  consoleWrite("x\a\ay");
  EXPECT_EQ(recordedBells(), 3);
  EXPECT_EQ(rowText(1, 1, 3), "xy ");
}

TEST_F(ConsoleTest, InsertLineMovesTheRowsBelowTheCursorDown) {
  fillScreen('.');
  setWindow(2, 2, 4, 5);  // 3 columns, 4 rows
  console.textAttr = 0x70;
  consoleWrite("aaabbbcccddd");  // wraps and scrolls: rows hold bbb ccc ddd, blank
  gotoXY(2, 2);
  // The cursor's row and the rows below it move down by one within the window, and the new row
  // takes textAttr; the cursor stays put.
  insertLine();
  EXPECT_EQ(rowText(2, 1, 5), ".bbb.");
  EXPECT_EQ(rowText(3, 1, 5), ".   .");
  EXPECT_EQ(rowText(4, 1, 5), ".ccc.");
  EXPECT_EQ(rowText(5, 1, 5), ".ddd.") << "the bottom row's blank was pushed out";
  EXPECT_EQ(rowText(6, 1, 5), ".....");
  EXPECT_EQ(attrAt(3, 3), 0x70);
  EXPECT_EQ(whereX(), 2);
  EXPECT_EQ(whereY(), 2);
  gotoXY(1, 4);  // on the bottom row only that row is blanked
  insertLine();
  EXPECT_EQ(rowText(5, 1, 5), ".   .");
  EXPECT_EQ(rowText(4, 1, 5), ".ccc.");
}

TEST_F(ConsoleTest, ClearWindowAndClearToEndOfLineStayInsideTheWindow) {
  fillScreen('.');
  setWindow(3, 3, 6, 4);
  console.textAttr = 0x4F;
  consoleWrite("abcdefg");
  // The rows now hold abcd and efg; clearing from column 2 must spare the a before the cursor.
  gotoXY(2, 1);
  clearToEndOfLine();
  EXPECT_EQ(rowText(3, 1, 8), "..a   ..");
  EXPECT_EQ(attrAt(6, 3), 0x4F);
  EXPECT_EQ(whereX(), 2);
  clearWindow();
  EXPECT_EQ(rowText(3, 1, 8), "..    ..");
  EXPECT_EQ(rowText(4, 1, 8), "..    ..");
  EXPECT_EQ(rowText(2, 1, 8), "........");
  EXPECT_EQ(rowText(5, 1, 8), "........");
  EXPECT_EQ(attrAt(3, 4), 0x4F);
  EXPECT_EQ(attrAt(7, 4), 0x07);
  EXPECT_EQ(whereX(), 1);
  EXPECT_EQ(whereY(), 1);
}

TEST_F(ConsoleTest, WindowSetDirectlyOutsideTheScreenIsLeftAlone) {
  // the window stack writes the corners directly; a crossed or off-screen
  // window must never make output reach outside the grid
  console.windowMin = (30 << 8) | 90;
  console.windowMax = (40 << 8) | 100;
  // Both corners lie beyond row 24 and column 79, counted from 0, so there is no cell on which any
  // of these calls may act.
  consoleWrite("abc\n");
  clearWindow();
  insertLine();
  clearToEndOfLine();
  gotoXY(1, 1);
  // This window lies on the screen but is crossed: its last row and column come before its first.
  console.windowMin = (5 << 8) | 5;
  console.windowMax = (4 << 8) | 4;
  consoleWrite("abc");
  clearWindow();
  setWindow(1, 1, 80, 25);
  EXPECT_EQ(rowText(1), std::string(80, ' '));
}

TEST_F(ConsoleTest, TextModeSevenIsMonochromeAndResetsTheScreen) {
  setWindow(5, 5, 10, 10);
  console.textAttr = 0x1E;
  consoleWrite("x");
  // Window, attribute and text are all changed beforehand, so that the reset of each one can be
  // seen.
  setTextMode(7);
  EXPECT_EQ(console.textMode, 7);
  EXPECT_EQ(console.windowMin, 0);
  EXPECT_EQ(console.windowMax, (24 << 8) | 79);
  EXPECT_EQ(console.textAttr, 0x07);
  EXPECT_EQ(rowText(5), std::string(80, ' '));
  setTextMode(3);
  EXPECT_EQ(console.textMode, 3);
  setTextMode(1);  // 40-column modes are not offered: colour 80 columns instead
  EXPECT_EQ(console.textMode, 3);
}

TEST_F(ConsoleTest, ScreenDumpIsTextThenAttributesInHex) {
  setWindow(1, 1, 80, 25);
  console.textAttr = 0x1E;
  consoleWrite("A\xCD\xFD");
  gotoXY(80, 25);
  console.textAttr = 0x8F;
  // Set directly: writing a character to the last cell of a full-screen window would wrap and
  // scroll the screen.
  console.cells[24 * 80 + 79] = Cell{0xDB, 0x8F};
  std::string dump = screenDump();
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = dump.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(dump.substr(start, nl - start));
  EXPECT_EQ(start, dump.size()) << "the dump ends with a line end";
  ASSERT_EQ(lines.size(), 50u);
  EXPECT_EQ(lines[0], "A═²" + std::string(77, ' '));
  EXPECT_EQ(lines[24], std::string(79, ' ') + "█");
  EXPECT_EQ(lines[25], "1E1E1E" + [] { std::string s; for (int i = 0; i < 77; ++i) s += "07"; return s; }());
  EXPECT_EQ(lines[49].size(), 160u);
  // Two hex digits a cell make 160 for 80 columns; the last four are columns 79 and 80, of which
  // only 80 was set to 0x8F.
  EXPECT_EQ(lines[49].substr(156), "078F");
  EXPECT_EQ(screenText(), dump.substr(0, screenText().size()));
}

TEST(Cp437, UpperHalfAgreesWithTheSystemConverter) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no CP437 converter installed";
  // Only the upper half is compared, since the console shows glyphs for the control codes below 32
  // where a converter keeps the codes.
  for (int ch = 128; ch < 256; ++ch) {
    char in = static_cast<char>(ch);
    // Zero-filled, with one byte kept from iconv, so the result ends in a null for the string
    // comparison.
    char out[8] = {};
    char* inPtr = &in;
    char* outPtr = out;
    std::size_t inLeft = 1, outLeft = sizeof out - 1;
    ASSERT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<std::size_t>(-1)) << ch;
    EXPECT_STREQ(cp437ToUtf8(static_cast<uint8_t>(ch)), out) << "character " << ch;
  }
  iconv_close(cd);
}

TEST(Cp437, ControlRangeAndAsciiShowTheirGlyphs) {
  struct Case {
    int ch;
    const char* glyph;
  };
  const Case cases[] = {{0, " "},  {1, "☺"},  {7, "•"},  {24, "↑"}, {25, "↓"}, {26, "→"},
                        {27, "←"}, {31, "▼"}, {32, " "}, {65, "A"}, {92, "\\"}, {127, "⌂"}};
  for (const Case& c : cases) EXPECT_STREQ(cp437ToUtf8(static_cast<uint8_t>(c.ch)), c.glyph) << c.ch;
}

// A backend that logs the order of calls, to see that the grid is shown
// before every wait.
std::string callLog;
// Filled by position, so the order of the lambdas must follow that of the struct's members.
// Reading gives 65, which readKey() is expected to pass on.
const ConsoleBackend loggingBackend = {
    [] { callLog += "present "; },
    [] { callLog += "poll "; return false; },
    [] { callLog += "read "; return 65; },
    [](unsigned) { callLog += "tone "; },
    [] { callLog += "quiet "; },
    [](unsigned) { callLog += "wait "; },
    [] { callLog += "bell "; },
};

TEST(ConsoleBackendSeam, GridIsShownBeforeEveryKeyWaitAndDelay) {
  setConsoleBackend(&loggingBackend);
  callLog.clear();
  EXPECT_EQ(readKey(), 65);
  delayMs(5);
  keyPressed();
  startSound(440);
  stopSound();
  presentConsole();
  // readKey() and delayMs() each show the grid first; keyPressed() and the sound calls do not, and
  // the final present is the explicit one.
  EXPECT_EQ(callLog, "present read present wait poll tone quiet present ");
  // Taking the backend out also keeps later calls from reaching the log. The last delay expects
  // nothing but that it returns.
  setConsoleBackend(nullptr);
  EXPECT_EQ(readKey(), 27) << "no backend: every key reads as Esc";
  EXPECT_FALSE(keyPressed());
  delayMs(10);
}

}  // namespace
