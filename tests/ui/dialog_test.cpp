// The dialog engine: the key mapping, every key rule of the line editor, the
// number editors' limits, the forms of formatReal, and the visit loop of
// runDialog with its re-entry after a button.
#include <cmath>
#include <string>
#include <vector>

#include "tests/ui/screen_fixture.h"
#include "ui/dialog.h"
#include "ui/screen.h"
#include "ui/windows.h"

// ---- getKey ---------------------------------------------------------------------

TEST(GetKey, MapsEveryKeyOrBeeps) {
  struct Case {
    std::vector<int> input;
    int code;
    int beeps;
  };
  const std::vector<Case> cases = {
      {{kShiftTab}, keyPrevious, 0}, {{kUp}, keyPrevious, 0},     {{kAltQ}, keyQuit, 0},
      {{kAltF}, keyQuit, 0},         {{kAltX}, keyQuit, 0},       {{kPgUp}, keyPageUp, 0},
      {{kLeft}, keyLeft, 0},         {{kRight}, keyRight, 0},     {{kDown}, keyNext, 0},
      {{kPgDn}, keyPageDown, 0},     {{kIns}, keyInsert, 0},      {{kDel}, keyDelete, 0},
      {{kEnd}, keyEnd, 0},           {{kHome}, keyHome, 0},       {{ext + 0x3B}, keyNone, 1},  // F1
      {{kCtrlC}, keyQuit, 0},        {{kTab}, keyNext, 0},        {{kBackspace}, keyBackspace, 0},
      {{kEnter}, keyEnter, 0},       {{kEsc}, keyEscape, 0},      {{' '}, ' ', 0},
      {{'a'}, 'a', 0},               {{127}, 127, 0},             {{1}, keyNone, 1},
      {{7}, keyNone, 1},             {{10}, keyNone, 1},          {{26}, keyNone, 1},
      {{31}, keyNone, 1},            {{128}, keyNone, 1},         {{255}, keyNone, 1},
  };
  for (const Case& c : cases) {
    freshScreen();
    for (int k : c.input) keys({k});
    EXPECT_EQ(c.code, getKey()) << "key " << c.input[0];
    EXPECT_EQ(c.beeps, recordedBeeps()) << "key " << c.input[0];
    EXPECT_EQ(0u, pendingKeys());
  }
}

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
      {"insert-appends", "AB", 6, true, 1, {'c', kEnter}, "ABC", 13, 0},
      {"upper-case", "", 6, true, 1, {'x', 'y', '1', kEnter}, "XY1", 13, 0},
      {"insert-full-refuses", "ABCD", 4, true, 1, {'e', kEnter}, "ABCD", 13, 1},
      // a full field in insert mode starts one past its last character
      {"insert-full-backspace", "ABCD", 4, true, 1, {kBackspace, kEnter}, "ABC", 13, 0},
      {"insert-at-home", "BC", 6, true, 1, {kHome, 'a', kEnter}, "ABC", 13, 0},
      // overwrite mode starts at the first character
      {"overwrite-replaces", "123", 6, false, 1, {'9', '8', kEnter}, "983", 13, 0},
      {"overwrite-past-end-appends", "12", 6, false, 1, {kEnd, '3', kEnter}, "123", 13, 0},
      {"overwrite-full-width-replaces", "1234", 4, false, 1, {kEnd, '9', kEnter}, "1239", 13, 0},
      {"ins-switches-to-insert", "12", 6, false, 1, {kIns, 'X', kEnter}, "X12", 13, 0},
      {"backspace", "ABC", 6, true, 1, {kBackspace, kEnter}, "AB", 13, 0},
      {"backspace-at-start-beeps", "ABC", 6, false, 1, {kBackspace, kEnter}, "ABC", 13, 1},
      {"delete-at-cursor", "ABC", 6, false, 1, {kDel, kEnter}, "BC", 13, 0},
      {"delete-past-end-nothing", "ABC", 6, true, 1, {kDel, kEnter}, "ABC", 13, 0},
      {"left-at-start-beeps", "AB", 6, false, 1, {kLeft, kEnter}, "AB", 13, 1},
      {"left-then-insert", "AC", 6, true, 1, {kLeft, 'b', kEnter}, "ABC", 13, 0},
      {"right-past-end-beeps", "A", 6, false, 1, {kRight, kRight, kEnter}, "A", 13, 1},
      {"right-stops-at-width", "ABC", 3, false, 1, {kRight, kRight, kRight, 'z', kEnter}, "ABZ", 13, 1},
      {"enter-with-exit-0", "A", 6, true, 0, {kEnter}, "A", 0, 0},
      {"tab-leaves", "A", 6, true, 1, {kTab}, "A", 16, 0},
      {"down-leaves", "A", 6, true, 1, {kDown}, "A", 16, 0},
      {"up-leaves", "A", 6, true, 1, {kUp}, "A", 15, 0},
      {"shift-tab-leaves", "A", 6, true, 1, {kShiftTab}, "A", 15, 0},
      {"move-with-exit-0-beeps", "A", 6, true, 0, {kTab, kUp, kEnter}, "A", 0, 2},
      {"esc-restores-then-leaves", "AB", 6, true, 1, {'c', kEsc, kEsc}, "AB", 27, 0},
      {"esc-unchanged-leaves", "AB", 6, true, 1, {kEsc}, "AB", 27, 0},
      {"esc-with-exit-0", "AB", 6, true, 0, {kEsc}, "AB", 0, 0},
      {"pgup-pgdn-beep", "A", 6, true, 1, {kPgUp, kPgDn, kEnter}, "A", 13, 2},
      // getKey beeps for a key it does not take, and the editor again
      {"control-character-beeps-once", "A", 6, true, 1, {1, kEnter}, "A", 13, 1},
      {"character-127", "", 6, true, 1, {127, kEnter}, "\x7F", 13, 0},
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

// The file name dialog as the engine's worked example gives it.
DialogDef fileNameDef() {
  DialogDef def;
  def.title = " Image File Name(s) ";
  def.x1 = 9, def.y1 = 16, def.x2 = 72, def.y2 = 24;
  def.currentItem = 1;
  def.itemCount = 3;
  def.header = "Enter the File Name, or Select via the Browser";
  def.headerX = 2, def.headerY = 1;
  def.items[1] = {"Image File Name (Wildcards OK):", "*.tif", kindFilePattern, 2, 3, 2, 4, 60};
  def.items[2] = {" Browse.. ", " Browse...", kindButton, 2, 6, 2, 6, 10};
  def.items[3] = {" OK ", " OK ", kindPlain, 40, 6, 40, 6, 4};
  return def;
}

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

TEST(Dialog, DrawsHeaderLabelsAndFields) {
  freshScreen();
  openWindow(1, 1, 80, 25, "", false, 0x1E, 0x1E);
  DialogDef def = fileNameDef();
  drawDialog(def);
  expectScreen("ui", "file_name_dialog");
  // the button's text covers its own label; fields in 20h, labels in 0Fh
  EXPECT_EQ(" Browse...", screenBytes(11, 22, 10));
  EXPECT_EQ(0x20, cellAt(11, 22).attr);
  EXPECT_EQ(0x0F, cellAt(11, 19).attr);
  EXPECT_EQ(0x20, cellAt(70, 20).attr);  // the pattern padded to 60 columns
}

TEST(Dialog, WorkedExampleButtonThenOk) {
  freshScreen();
  DialogDef def = fileNameDef();
  drawDialog(def);
  keys({kEnter, kEnter});  // leave the pattern, press the button
  runDialog(def);
  EXPECT_EQ(2, def.currentItem);
  EXPECT_EQ(1, def.exitKey);
  EXPECT_EQ("*.tif", def.items[1].valueText);
  // back from the button's action: the focus is on the OK box
  keys({kEnter});
  runDialog(def);
  EXPECT_EQ(3, def.currentItem);
  EXPECT_EQ(0, def.exitKey);
  EXPECT_EQ(0u, pendingKeys());
  EXPECT_EQ(0, recordedBeeps());
}

TEST(Dialog, FocusWrapsAndFieldsKeepTheirCase) {
  freshScreen();
  DialogDef def = fileNameDef();
  drawDialog(def);
  // Shift-Tab on item 1 goes to the OK box, Tab on the OK box wraps to item
  // 1; a typed pattern keeps its case
  keys({kShiftTab, kTab, kBackspace, kBackspace, kBackspace, 'T', 'i', 'f', kTab, kTab, kEnter});
  runDialog(def);
  EXPECT_EQ("*.Tif", def.items[1].valueText);
  EXPECT_EQ(3, def.currentItem);
  EXPECT_EQ(0, def.exitKey);
}

TEST(Dialog, EscRestoresThenCancels) {
  freshScreen();
  DialogDef def = fileNameDef();
  drawDialog(def);
  keys({'x', kEsc, kEsc});
  runDialog(def);
  EXPECT_EQ("*.tif", def.items[1].valueText);
  EXPECT_EQ(27, def.exitKey);
  EXPECT_EQ(3, def.currentItem);
}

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
