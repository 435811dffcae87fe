// The dialog engine: every key rule of the line editor, the number editors'
// limits, the forms of formatReal, and the visit loop of runDialog with its
// re-entry after a button.
#include <cmath>
#include <string>
#include <vector>

#include "tests/ui/screen_fixture.h"
#include "ui/dialog.h"
#include "ui/screen.h"
#include "ui/windows.h"

// ---- editField --------------------------------------------------------------------

namespace {

struct EditCase {
  const char* id;
  std::string text;
  int width;
  bool insertMode;
  int exitKeyIn;
  std::vector<int> script;
  std::string expected;
  int exitKeyOut;
  int beeps;
};

// Runs editField at (5, 3) of a dialog-like window.
std::string runEdit(const EditCase& c, uint8_t* exitKey) {
  freshScreen();
  openWindow(1, 1, 80, 25, "", false, 0x0F, 0x0F);
  for (int k : c.script) keys({k});
  std::string text = c.text;
  *exitKey = uint8_t(c.exitKeyIn);
  editField(text, 5, 3, c.width, true, c.insertMode, *exitKey);
  return text;
}

}  // namespace

TEST(EditField, EveryKeyRule) {
  const std::vector<EditCase> cases = {
      // insert mode starts at the end of the text
      {.id = "insert-appends", .text = "AB", .width = 6, .insertMode = true, .exitKeyIn = 1,
       .script = {'c', kEnter}, .expected = "ABC", .exitKeyOut = keyEnter, .beeps = 0},
      {.id = "upper-case", .text = "", .width = 6, .insertMode = true, .exitKeyIn = 1,
       .script = {'x', 'y', '1', kEnter}, .expected = "XY1", .exitKeyOut = keyEnter, .beeps = 0},
      {.id = "insert-full-refuses", .text = "ABCD", .width = 4, .insertMode = true, .exitKeyIn = 1,
       .script = {'e', kEnter}, .expected = "ABCD", .exitKeyOut = keyEnter, .beeps = 1},
      // a full field in insert mode starts one past its last character
      {.id = "insert-full-backspace", .text = "ABCD", .width = 4, .insertMode = true, .exitKeyIn = 1,
       .script = {kBackspace, kEnter}, .expected = "ABC", .exitKeyOut = keyEnter, .beeps = 0},
      {.id = "insert-at-home", .text = "BC", .width = 6, .insertMode = true, .exitKeyIn = 1,
       .script = {kHome, 'a', kEnter}, .expected = "ABC", .exitKeyOut = keyEnter, .beeps = 0},
      // overwrite mode starts at the first character
      {.id = "overwrite-replaces", .text = "123", .width = 6, .insertMode = false, .exitKeyIn = 1,
       .script = {'9', '8', kEnter}, .expected = "983", .exitKeyOut = keyEnter, .beeps = 0},
      {.id = "overwrite-past-end-appends", .text = "12", .width = 6, .insertMode = false, .exitKeyIn = 1,
       .script = {kEnd, '3', kEnter}, .expected = "123", .exitKeyOut = keyEnter, .beeps = 0},
      {.id = "overwrite-full-width-replaces", .text = "1234", .width = 4, .insertMode = false, .exitKeyIn = 1,
       .script = {kEnd, '9', kEnter}, .expected = "1239", .exitKeyOut = keyEnter, .beeps = 0},
      {.id = "ins-switches-to-insert", .text = "12", .width = 6, .insertMode = false, .exitKeyIn = 1,
       .script = {kIns, 'X', kEnter}, .expected = "X12", .exitKeyOut = keyEnter, .beeps = 0},
      {.id = "backspace", .text = "ABC", .width = 6, .insertMode = true, .exitKeyIn = 1,
       .script = {kBackspace, kEnter}, .expected = "AB", .exitKeyOut = keyEnter, .beeps = 0},
      {.id = "backspace-at-start-beeps", .text = "ABC", .width = 6, .insertMode = false, .exitKeyIn = 1,
       .script = {kBackspace, kEnter}, .expected = "ABC", .exitKeyOut = keyEnter, .beeps = 1},
      {.id = "delete-at-cursor", .text = "ABC", .width = 6, .insertMode = false, .exitKeyIn = 1,
       .script = {kDel, kEnter}, .expected = "BC", .exitKeyOut = keyEnter, .beeps = 0},
      {.id = "delete-past-end-nothing", .text = "ABC", .width = 6, .insertMode = true, .exitKeyIn = 1,
       .script = {kDel, kEnter}, .expected = "ABC", .exitKeyOut = keyEnter, .beeps = 0},
      {.id = "left-at-start-beeps", .text = "AB", .width = 6, .insertMode = false, .exitKeyIn = 1,
       .script = {kLeft, kEnter}, .expected = "AB", .exitKeyOut = keyEnter, .beeps = 1},
      {.id = "left-then-insert", .text = "AC", .width = 6, .insertMode = true, .exitKeyIn = 1,
       .script = {kLeft, 'b', kEnter}, .expected = "ABC", .exitKeyOut = keyEnter, .beeps = 0},
      {.id = "right-past-end-beeps", .text = "A", .width = 6, .insertMode = false, .exitKeyIn = 1,
       .script = {kRight, kRight, kEnter}, .expected = "A", .exitKeyOut = keyEnter, .beeps = 1},
      {.id = "right-stops-at-width", .text = "ABC", .width = 3, .insertMode = false, .exitKeyIn = 1,
       .script = {kRight, kRight, kRight, 'z', kEnter}, .expected = "ABZ", .exitKeyOut = keyEnter, .beeps = 1},
      {.id = "enter-with-exit-0", .text = "A", .width = 6, .insertMode = true, .exitKeyIn = 0, .script = {kEnter},
       .expected = "A", .exitKeyOut = 0, .beeps = 0},
      {.id = "tab-leaves", .text = "A", .width = 6, .insertMode = true, .exitKeyIn = 1, .script = {kTab},
       .expected = "A", .exitKeyOut = keyNext, .beeps = 0},
      {.id = "down-leaves", .text = "A", .width = 6, .insertMode = true, .exitKeyIn = 1, .script = {kDown},
       .expected = "A", .exitKeyOut = keyNext, .beeps = 0},
      {.id = "up-leaves", .text = "A", .width = 6, .insertMode = true, .exitKeyIn = 1, .script = {kUp},
       .expected = "A", .exitKeyOut = keyPrevious, .beeps = 0},
      {.id = "shift-tab-leaves", .text = "A", .width = 6, .insertMode = true, .exitKeyIn = 1, .script = {kShiftTab},
       .expected = "A", .exitKeyOut = keyPrevious, .beeps = 0},
      {.id = "move-with-exit-0-beeps", .text = "A", .width = 6, .insertMode = true, .exitKeyIn = 0,
       .script = {kTab, kUp, kEnter}, .expected = "A", .exitKeyOut = 0, .beeps = 2},
      {.id = "esc-restores-then-leaves", .text = "AB", .width = 6, .insertMode = true, .exitKeyIn = 1,
       .script = {'c', kEsc, kEsc}, .expected = "AB", .exitKeyOut = keyEscape, .beeps = 0},
      {.id = "esc-unchanged-leaves", .text = "AB", .width = 6, .insertMode = true, .exitKeyIn = 1, .script = {kEsc},
       .expected = "AB", .exitKeyOut = keyEscape, .beeps = 0},
      {.id = "esc-with-exit-0", .text = "AB", .width = 6, .insertMode = true, .exitKeyIn = 0, .script = {kEsc},
       .expected = "AB", .exitKeyOut = 0, .beeps = 0},
      {.id = "pgup-pgdn-beep", .text = "A", .width = 6, .insertMode = true, .exitKeyIn = 1,
       .script = {kPgUp, kPgDn, kEnter}, .expected = "A", .exitKeyOut = keyEnter, .beeps = 2},
      // getKey beeps for a key it does not take, and the editor again
      {.id = "control-character-beeps-once", .text = "A", .width = 6, .insertMode = true, .exitKeyIn = 1,
       .script = {1, kEnter}, .expected = "A", .exitKeyOut = keyEnter, .beeps = 1},
      {.id = "character-127", .text = "", .width = 6, .insertMode = true, .exitKeyIn = 1, .script = {127, kEnter},
       .expected = "\x7F", .exitKeyOut = keyEnter, .beeps = 0},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.id);
    uint8_t exitKey = 0;
    std::string text = runEdit(c, &exitKey);
    EXPECT_EQ(c.expected, text);
    EXPECT_EQ(c.exitKeyOut, exitKey);
    EXPECT_EQ(c.beeps, recordedBeeps());
    EXPECT_EQ(0u, pendingKeys());
    // the normal cursor is back, and the field shows the text in 70h
    EXPECT_EQ(10, console.cursorStart);
    EXPECT_EQ(11, console.cursorEnd);
    EXPECT_EQ(c.expected.substr(0, c.width), screenBytes(5, 3, int(c.expected.size())));
    EXPECT_EQ(0x70, cellAt(5, 3).attr);
  }
}

TEST(EditField, CursorShapeAndBlankedTail) {
  freshScreen();
  openWindow(1, 1, 80, 25, "", false, 0x0F, 0x0F);
  writeText(1, 3, "################", 0x0F);
  // the first key is read with the tall cursor in insert mode at the end
  std::string text = "ABCD";
  uint8_t exitKey = 1;
  keys({kBackspace, kBackspace, kEnter});
  editField(text, 5, 3, 8, true, true, exitKey);
  EXPECT_EQ("AB", text);
  // the whole field is in 70h, the cells after the text blank; outside the
  // field nothing changed
  EXPECT_EQ("AB      ", screenBytes(5, 3, 8));
  for (int column = 5; column < 13; ++column) EXPECT_EQ(0x70, cellAt(column, 3).attr);
  EXPECT_EQ("#", screenBytes(13, 3, 1));
  EXPECT_EQ(0x0F, cellAt(13, 3).attr);
  EXPECT_EQ(7, whereX());  // the cursor after the text
}

TEST(EditField, LongTextIsKeptWhole) {
  // a path longer than the field (put there by a caller) is never cut; the
  // field shows the part around the cursor
  freshScreen();
  openWindow(1, 1, 80, 25, "", false, 0x0F, 0x0F);
  std::string path = "/home/user/scans/2024/experiment-a/root-0001.tif";
  std::string text = path;
  uint8_t exitKey = 1;
  keys({'x', kEnter});  // it cannot grow beyond what it was
  editField(text, 5, 3, 20, false, true, exitKey);
  EXPECT_EQ(path, text);
  EXPECT_EQ(1, recordedBeeps());
  EXPECT_EQ(path.substr(path.size() - 19), screenBytes(5, 3, 19));  // the end, where the cursor is
  keys({kBackspace, kBackspace, kBackspace, 'T', 'I', 'F', kHome, kEnter});
  editField(text, 5, 3, 20, false, true, exitKey);
  EXPECT_EQ(path.substr(0, path.size() - 3) + "TIF", text);
  EXPECT_EQ(path.substr(0, 20), screenBytes(5, 3, 20));
}

TEST(EditFieldDeathTest, QuitKeysEndTheProgram) {
  for (int quit : {kCtrlC, kAltQ, kAltF, kAltX}) {
    EXPECT_EXIT(
        {
          freshScreen();
          std::string text = "A";
          uint8_t exitKey = 1;
          keys({quit});
          editField(text, 1, 1, 5, true, true, exitKey);
        },
        ::testing::ExitedWithCode(0), "")
        << quit;
  }
}

// ---- editReal and editWord ------------------------------------------------------------

namespace {

// Clears the field (overwrite mode starts on its first character), types
// entry, Enter; then Esc, which accepts the previous value after a refusal.
std::vector<int> retype(int width, const std::string& entry) {
  std::vector<int> script(std::size_t(width), kDel);
  for (char ch : entry) script.push_back(ch);
  script.push_back(kEnter);
  return script;
}

}  // namespace

TEST(EditReal, LimitsAndConversion) {
  struct Case {
    std::string entry;
    bool accepted;
    double value;
  };
  const std::vector<Case> cases = {
      {"10000", true, 10000},   {"-10000", true, -10000}, {"10000.001", false, 0}, {"-10000.5", false, 0},
      {"1,5", false, 0},        {" 2.5 ", true, 2.5},     {"1E3", true, 1000},     {"-1.5e-3", true, -0.0015},
      {".5", true, 0.5},        {"", false, 0},           {"abc", false, 0},       {"1e", false, 0},
      {"INF", false, 0},        {"NAN", false, 0},        {"0x10", false, 0},      {"+7", true, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    freshScreen();
    openWindow(1, 1, 80, 25, "", false, 0x0F, 0x0F);
    for (int k : retype(10, c.entry)) keys({k});
    if (!c.accepted) keys({kEsc});
    double value = 0.01;
    uint8_t exitKey = 1;
    editReal(value, 5, 3, 10, 10, exitKey);
    EXPECT_EQ(0u, pendingKeys());
    if (c.accepted) {
      EXPECT_DOUBLE_EQ(c.value, value);
      EXPECT_EQ(13, exitKey);
      EXPECT_EQ(0, recordedBeeps());
    } else {
      EXPECT_DOUBLE_EQ(0.01, value);  // the old value, shown again
      EXPECT_EQ(27, exitKey);
      EXPECT_GE(recordedBeeps(), 1);
      EXPECT_EQ("0.01000000", screenBytes(5, 3, 10));
    }
  }
}

TEST(EditWord, LimitsAndConversion) {
  struct Case {
    std::string entry;
    bool accepted;
    int value;
  };
  const std::vector<Case> cases = {
      {"0", true, 0},      {"65535", true, 65535}, {"-1", false, 0},   {"65536", false, 0},
      {"12a", false, 0},   {"", false, 0},         {" 42 ", true, 42}, {"99999999999", false, 0},
      {"+5", true, 5},     {"-0", true, 0},        {"1.0", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    freshScreen();
    openWindow(1, 1, 80, 25, "", false, 0x0F, 0x0F);
    for (int k : retype(11, c.entry)) keys({k});
    if (!c.accepted) keys({kEsc});
    uint16_t value = 500;
    uint8_t exitKey = 1;
    editWord(value, 5, 3, 11, exitKey);
    EXPECT_EQ(0u, pendingKeys());
    EXPECT_EQ(c.accepted ? c.value : 500, value);
    EXPECT_EQ(c.accepted ? 0 : 1, recordedBeeps());
  }
  // a value wider than the field shows cut to the field
  freshScreen();
  uint16_t wide = 123;
  uint8_t exitKey = 1;
  keys({kEsc});
  editWord(wide, 5, 3, 2, exitKey);
  EXPECT_EQ(12, wide);  // what the field showed is what Esc on it accepts
}

// ---- formatReal -----------------------------------------------------------------------

TEST(FormatReal, FixedAndScientificForms) {
  struct Case {
    const char* id;
    double x;
    int w, d;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // case A (|x| > 1 or 0), fixed: the whole text, at least w wide
      {"A-fixed-25.5", 25.5, 8, 8, "25.50000000"},
      {"A-fixed-zero", 0.0, 8, 8, "0.00000000"},
      {"A-fixed-padded", -3.25, 8, 2, "   -3.25"},
      {"A-fixed-limit", 10000.0, 8, 8, "10000.00000000"},
      {"A-fixed-just-fits", 99999999.0, 8, 0, "99999999"},
      // case A, scientific: |x| / 10^w >= 1 (w + 1 for negatives)
      {"A-sci", 2.5e9, 8, 8, "2.5000E9"},
      {"A-sci-negative", -2.5e9, 8, 8, "-2.500E9"},
      {"A-sci-at-10^w", 1e8, 8, 8, "1.0000E8"},
      {"A-sci-decimals", 2.5e9, 8, 2, "  2.50E9"},
      {"A-sci-min-width", 2.5e9, 3, 3, "2.5E9"},
      // exponents 10 to 19 are counted as one digit, so the text is one wider
      {"A-sci-two-digit", 3.0e12, 8, 8, "3.0000E12"},
      // case B (0 < |x| <= 1), fixed while the decimals reach the first digit
      {"B-fixed-one", 1.0, 8, 8, "1.00000000"},
      {"B-fixed-half", 0.5, 8, 8, "0.50000000"},
      {"B-fixed-small", 0.00000001, 8, 8, "0.00000001"},
      {"B-fixed-padded", 0.25, 8, 2, "    0.25"},
      // case B, E- form
      {"B-E-", 1e-9, 8, 8, "1.000E-9"},
      {"B-E-negative", -2.5e-9, 8, 8, "-2.50E-9"},
      {"B-E-shortened", 1.5e-12, 8, 8, "1.50E-12"},
      {"B-E-min-width", 0.05, 5, 1, "5.0E-2"},
      {"B-E-cut-to-width", 1.5e-12, 4, 2, "1.E-12"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, formatReal(c.x, c.w, c.d)) << c.id;
  }
}

// ---- drawDialog and runDialog ---------------------------------------------------------

namespace {

// A dialog with one of each number kind, a toggle, a button and the OK box.
DialogDef mixedDef() {
  DialogDef def;
  def.title = " Mixed ";
  def.x1 = 5, def.y1 = 5, def.x2 = 60, def.y2 = 18;
  def.currentItem = 1;
  def.itemCount = 5;
  def.header = "header";
  def.headerX = 2, def.headerY = 1;
  def.items[1] = {"Real", "1.5", kindReal, 2, 3, 20, 3, 8};
  def.items[2] = {"Whole", "7", kindWhole, 2, 5, 20, 5, 5};
  def.items[3] = {"Toggle", "OFF", kindToggle, 2, 7, 20, 7, 3};
  def.items[4] = {"", "Button", kindButton, 2, 9, 2, 9, 6};
  def.items[5] = {" OK ", " OK ", kindPlain, 2, 11, 2, 11, 4};
  dialogReals[1] = 1.5;
  dialogWords[2] = 7;
  dialogToggles[3].state = 0;
  dialogToggles[3].stateText = {"OFF", "ON"};
  return def;
}

}  // namespace

TEST(Dialog, NumbersTogglesAndButtons) {
  freshScreen();
  DialogDef def = mixedDef();
  drawDialog(def);
  keys({kDel, kDel, kDel, '2', '.', '2', '5', kEnter,  // real
        kDel, '9', kTab,                                  // whole
        ' ', kRight, kLeft, kCtrlC, kAltX, kEnter,        // toggle: three flips, two beeps
        kEnter});                                         // the button ends the run
  runDialog(def);
  EXPECT_DOUBLE_EQ(2.25, dialogReals[1]);
  EXPECT_EQ("2.250000", def.items[1].valueText);
  EXPECT_EQ(9, dialogWords[2]);
  EXPECT_EQ("9", def.items[2].valueText);
  EXPECT_EQ(1, dialogToggles[3].state);
  EXPECT_EQ("ON", def.items[3].valueText);
  EXPECT_EQ(2, recordedBeeps());
  EXPECT_EQ(4, def.currentItem);
  EXPECT_EQ(1, def.exitKey);
  // re-entry: the button goes back to 20h and the OK box takes the focus
  keys({kEsc});
  runDialog(def);
  EXPECT_EQ(0x20, cellAt(7, 14).attr);  // the button at window (2, 9)
  EXPECT_EQ(27, def.exitKey);
  EXPECT_EQ(5, def.currentItem);
  EXPECT_EQ(0u, pendingKeys());
}

TEST(Dialog, EscOnToggleOrButtonCancels) {
  for (int start : {3, 4}) {
    freshScreen();
    DialogDef def = mixedDef();
    def.currentItem = uint8_t(start);
    drawDialog(def);
    keys({kEsc});
    runDialog(def);
    EXPECT_EQ(27, def.exitKey) << start;
    EXPECT_EQ(5, def.currentItem) << start;
  }
}

namespace {

// The attribute of a screen cell (1-based) in a screen dump: 25 lines of
// text, then 25 lines of two hex digits a cell.
int dumpAttr(const std::string& dump, int column, int row) {
  std::istringstream in(dump);
  std::string line;
  for (int k = 0; k < 25 + row; ++k) std::getline(in, line);
  return std::stoi(line.substr(std::size_t(column - 1) * 2, 2), nullptr, 16);
}

}  // namespace

// A number field reached by Tab, Shift-Tab or Enter has its whole text
// selected: the first printable key replaces it, the moving keys drop the
// selection and edit as without it.
TEST(Dialog, NumberFieldsSelectTheirTextOnFocus) {
  struct Case {
    const char* id;
    std::vector<int> keys;  // in the whole field, reached from the real one by Tab
    int expected;
  };
  const std::vector<Case> cases = {
      {"digit replaces", {'9'}, 9},
      {"zero over 175", {'0'}, 0},
      {"Home then overwrite", {kHome, '9'}, 975},
      {"End then append", {kEnd, '9'}, 1759},
      {"Right then overwrite", {kRight, '9'}, 195},
      {"Backspace clears", {kBackspace, '4'}, 4},
      {"Delete clears", {kDel, '4', '2'}, 42},
      {"Enter keeps it", {}, 175},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    freshScreen();
    DialogDef def = mixedDef();
    def.items[2].valueText = "175";
    dialogWords[2] = 175;
    drawDialog(def);
    keys({kTab, kShot});
    for (int k : c.keys) keys({k});
    keys({kEnter, kEsc});
    runDialog(def);
    EXPECT_EQ(c.expected, dialogWords[2]);
    EXPECT_EQ(0u, pendingKeys());
    EXPECT_EQ(0, recordedBeeps());
    ASSERT_EQ(1u, capturedScreens().size());
    // on arrival the text is shown in reverse (07h), the rest of the field
    // as before; the field is at screen (25, 10)
    const std::string& arrival = capturedScreens()[0];
    EXPECT_EQ(0x07, dumpAttr(arrival, 25, 10));
    EXPECT_EQ(0x07, dumpAttr(arrival, 27, 10));
    EXPECT_EQ(0x70, dumpAttr(arrival, 28, 10));
  }
  // Shift-Tab back into the real field selects it too
  freshScreen();
  DialogDef def = mixedDef();
  drawDialog(def);
  keys({kTab, kShiftTab, '4', kEnter, kEsc});
  runDialog(def);
  EXPECT_DOUBLE_EQ(4, dialogReals[1]);
}

// A number outside the field's range is refused in the field, with the
// range on the dialog's bottom line, and the previous value selected again;
// the field's note is on that line while it has the focus.
TEST(Dialog, OutOfRangeSaysTheRangeOnTheBottomLine) {
  freshScreen();
  DialogDef def = mixedDef();
  def.items[2].low = 1;
  def.items[2].high = 8;
  def.items[2].note = "how many of 8";
  drawDialog(def);
  keys({kTab, kShot, '9', kEnter, kShot, '5', kEnter, kShot, kEsc});
  runDialog(def);
  EXPECT_EQ(5, dialogWords[2]);
  EXPECT_EQ(1, recordedBeeps());
  ASSERT_EQ(3u, capturedScreens().size());
  // the bottom line is window row 12, screen row 17, from screen column 7
  auto bottom = [](const std::string& dump) {
    std::istringstream in(dump);
    std::string line;
    for (int k = 0; k < 17; ++k) std::getline(in, line);
    return line;
  };
  EXPECT_NE(std::string::npos, bottom(capturedScreens()[0]).find("how many of 8"));
  EXPECT_NE(std::string::npos, bottom(capturedScreens()[1]).find("Type a whole number from 1 to 8"));
  EXPECT_EQ(0x07, dumpAttr(capturedScreens()[1], 25, 10));  // 7 selected again
  // on the toggle, which has no note, the line is blank
  EXPECT_EQ(std::string::npos, bottom(capturedScreens()[2]).find("Type"));
  EXPECT_EQ(std::string::npos, bottom(capturedScreens()[2]).find("how"));
}
