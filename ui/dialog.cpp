#include "ui/dialog.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/numbers.h"
#include "platform/console/console.h"
#include "ui/keyreader.h"
#include "ui/screen.h"
#include "ui/windows.h"

std::array<uint16_t, maxDialogItems + 1> dialogWords{};
std::array<double, maxDialogItems + 1> dialogReals{};
std::array<DialogToggle, maxDialogItems + 1> dialogToggles{};
DialogFieldCheck outputFileCheck = nullptr;
DialogFieldCheck filePatternCheck = nullptr;

// ---- text helpers ----------------------------------------------------------

namespace {

std::string trimLeft(const std::string& s) {
  std::size_t first = s.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : s.substr(first);
}

std::string trimBoth(const std::string& s) {
  std::string t = trimLeft(s);
  std::size_t last = t.find_last_not_of(' ');
  return last == std::string::npos ? std::string() : t.substr(0, last + 1);
}

std::string cutTo(const std::string& s, int width) {
  return int(s.size()) > width ? s.substr(0, width > 0 ? width : 0) : s;
}

std::string padLeft(std::string s, int width) {
  if (int(s.size()) < width) s.insert(0, std::size_t(width - int(s.size())), ' ');
  return s;
}

// x in fixed point with the given decimals, right-aligned in width columns.
// to_chars rounds correctly and ignores the locale, so a terminal locale with
// a decimal comma cannot change what the fields show.
std::string fixedText(double x, int decimals, int width) {
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, decimals);
  std::string s = result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0");
  return padLeft(s, width);
}

// The digits of m (1 <= |m| < 10) in scientific form, one digit before the
// point and 14 after, without the exponent. Rounding can carry m up to 10; the
// carry is added to exponent.
std::string mantissaText(double m, int* exponent) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, m, std::chars_format::scientific, 14);
  std::string s(buffer, result.ptr);
  std::size_t e = s.find('e');
  if (e != std::string::npos) {
    *exponent += std::atoi(s.c_str() + e + 1);
    s.resize(e);
  }
  return s;
}

// Digits of an exponent as the field layout counts them: 10 to 19 count as
// one, so such a number may come out one character wider than asked.
int exponentDigits(int e) {
  int k = 0, t = e;
  do {
    ++k;
    t /= 10;
  } while (std::abs(t) > 1);
  return k;
}

}  // namespace

namespace {

// |x| > 1 or 0: fixed point while |x| has fewer than w digits before the
// point (w + 1 for negatives), else a mantissa, "E" and the exponent in at
// least 5 columns (w is widened to that).
std::string largeText(double x, int& w, int d) {
  int n = x >= 0 ? w : w + 1;
  double q = std::fabs(x);
  for (int i = 0; i < n; ++i) q *= 0.1;
  if (q < 1) {
    // the whole fixed text is returned (25.5 with 8 decimals is 11
    // characters); the field editors keep what fits
    return trimLeft(fixedText(x, d, w));
  }
  if (w < 5) w = 5;
  int e = 0;
  double m = x;
  do {
    m *= 0.1;
    ++e;
  } while (std::fabs(m) >= 10);
  int k = exponentDigits(e);
  std::string mantissa = cutTo(trimLeft(mantissaText(m, &e)), w - (k + 1));
  std::size_t point = mantissa.find('.');
  if (point != std::string::npos && int(mantissa.size() - point - 1) > d) mantissa.resize(point + 1 + d);
  return mantissa + "E" + std::to_string(e);
}

// 0 < |x| <= 1: fixed point while the decimals reach the first significant
// digit, else a mantissa, "E-" and the exponent in at least 6 columns (w is
// widened to that), digits before the E dropped until it fits.
std::string smallText(double x, int& w, int d) {
  int e = 0;
  double m = x;
  do {
    m *= 10;
    ++e;
  } while (std::fabs(m) < 1);
  if (d >= e) return fixedText(x, d, w);
  if (w < 6) w = 6;
  int k = exponentDigits(e);
  std::string mantissa = cutTo(trimLeft(fixedText(m, d, w + 10)), w - (k + 2));
  std::string s = mantissa + "E-" + std::to_string(e);
  while (int(s.size()) > w) {
    std::size_t pos = s.find('E');
    if (pos == 0 || pos == std::string::npos) break;
    s.erase(pos - 1, 1);
  }
  return s;
}

}  // namespace

std::string formatReal(double x, int w, int d) {
  std::string s;
  if (!std::isfinite(x)) {
    s = std::isnan(x) ? "NAN" : (x < 0 ? "-INF" : "INF");
  } else if (std::fabs(x) > 1 || x == 0) {
    s = largeText(x, w, d);
  } else {
    s = smallText(x, w, d);
  }
  return padLeft(s, w);
}

// ---- the line editor ---------------------------------------------------------

namespace {

// The line editor's state while a field is edited. A text longer than the
// field can only come from a caller (a long path); the cursor may then go
// one past its end, and the field shows the part from `first` on.
struct FieldEdit {
  std::string& text;
  const std::string startText;
  int column, row, width;
  bool upperCase, insertMode;
  // typing never makes a text longer than its field (nor than 60), or than
  // it was on entry when a caller gave a longer one
  int typingLimit;
  int first = 0;  // index of the first character shown
  int p = 1;      // cursor, 1-based in text
  bool selected = false;  // the whole text is selected: the next printable key replaces it
};

constexpr uint8_t fieldAttr = 0x70;     // black on light grey
constexpr uint8_t selectedAttr = 0x07;  // the same reversed

int cursorLimit(const FieldEdit& e) { return int(e.text.size()) > e.width ? int(e.text.size()) + 1 : e.width; }

void scrollToCursor(FieldEdit& e) {
  if (int(e.text.size()) <= e.width) {
    e.first = 0;
  } else {
    if (e.p - 1 < e.first) e.first = e.p - 1;
    if (e.p - 1 >= e.first + e.width) e.first = e.p - e.width;
  }
}

void showField(const FieldEdit& e) {
  std::string shown = e.first < int(e.text.size()) ? e.text.substr(std::size_t(e.first), std::size_t(e.width))
                                                   : std::string();
  writeText(e.column, e.row, shown, e.selected ? selectedAttr : fieldAttr);
  fillCells(e.column + int(shown.size()), e.row, e.width - int(shown.size()), ' ', fieldAttr);
}

void placeCursor(const FieldEdit& e) { gotoXY(e.column + e.p - 1 - e.first, e.row); }

void showInsertMode(bool insertMode) {
  if (insertMode) setCursorShape(1, 9); else setCursorShape(10, 11);
}

// A printable key: typed at the cursor unless the text is full.
void typeCharacter(FieldEdit& e, uint8_t key) {
  int length = int(e.text.size());
  if ((e.insertMode && length >= e.typingLimit) || (!e.insertMode && length > e.typingLimit)) {
    beep();
    return;
  }
  char ch = char(key);
  if (e.upperCase && ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
  if (e.insertMode || e.p > length) {
    e.text.insert(std::size_t(e.p - 1 < length ? e.p - 1 : length), 1, ch);
  } else {
    e.text[std::size_t(e.p - 1)] = ch;
  }
  ++e.p;
}

// A key on a selected text: a printable key replaces it, Backspace and
// Delete clear it, the keys that leave the field (and a refused key) keep
// it, and any other key (the arrows, Home, End, Insert) drops the selection
// and does what it does without one. true: the key has been used up.
bool keyOnSelection(FieldEdit& e, uint8_t key) {
  const bool printable = key >= 32 && key <= 127;
  if (printable || key == keyBackspace || key == keyDelete) {
    e.text.clear();
    e.p = 1;
    e.selected = false;
    return !printable;
  }
  const bool leaves = key == keyEnter || key == keyPrevious || key == keyNext || key == keyEscape ||
                      key == keyQuit || key == keyNone;
  if (!leaves) e.selected = false;
  return false;
}

// One key's rule. Returns true when the key ends the edit; *redraw false
// when the text has not changed.
bool applyFieldKey(FieldEdit& e, uint8_t key, uint8_t& exitKey, bool* redraw) {
  *redraw = true;
  if (e.selected && keyOnSelection(e, key)) return false;
  int length = int(e.text.size());
  switch (key) {
    case keyBackspace:
      if (e.p > 1) {
        if (e.p - 2 < length) e.text.erase(std::size_t(e.p - 2), 1);
        --e.p;
      } else {
        beep();
      }
      return false;
    case keyDelete:
      if (e.p <= length) e.text.erase(std::size_t(e.p - 1), 1);
      return false;
    case keyLeft:
      if (e.p > 1) --e.p; else beep();
      *redraw = false;
      return false;
    case keyRight:
      if (e.p <= length && e.p < cursorLimit(e)) ++e.p; else beep();
      *redraw = false;
      return false;
    case keyHome:
      e.p = 1;
      *redraw = false;
      return false;
    case keyEnd:
      e.p = length + 1;
      *redraw = false;
      return false;
    case keyInsert:
      e.insertMode = !e.insertMode;
      showInsertMode(e.insertMode);
      *redraw = false;
      return false;
    case keyEnter:
      if (exitKey != dialogWaits) exitKey = keyEnter;
      *redraw = false;
      return true;
    case keyPrevious:
    case keyNext:
      if (exitKey == dialogWaits) {
        beep();
        return false;
      }
      exitKey = key;
      *redraw = false;
      return true;
    case keyEscape:
      if (e.text != e.startText) {
        e.text = e.startText;
        return false;
      }
      if (exitKey != dialogWaits) exitKey = keyEscape;
      *redraw = false;
      return true;
    case keyQuit:
      exitProgram();
    default:
      if (key >= 32 && key <= 127) {
        typeCharacter(e, key);
      } else if (key != keyNone) {  // keyNone has beeped in getKey already
        beep();
      }
      return false;
  }
}

}  // namespace

void editField(std::string& text, int column, int row, int width, bool upperCase, bool insertMode,
               uint8_t& exitKey, bool selectAll) {
  const int limit = width < 60 ? width : 60;
  FieldEdit e{.text = text, .startText = text, .column = column, .row = row, .width = width,
              .upperCase = upperCase, .insertMode = insertMode,
              .typingLimit = int(text.size()) > limit ? int(text.size()) : limit,
              .selected = selectAll && !text.empty()};
  // insert mode starts at the end (a full field one past its last character,
  // so that Backspace takes it), overwrite mode at the first character
  e.p = insertMode ? int(text.size()) + 1 : 1;
  showInsertMode(insertMode);
  scrollToCursor(e);
  showField(e);
  placeCursor(e);

  bool finished = false;
  while (!finished) {
    bool redraw = true;
    const bool wasSelected = e.selected;
    finished = applyFieldKey(e, getKey(), exitKey, &redraw);
    redraw = redraw || wasSelected != e.selected;
    if (e.p < 1) e.p = 1;
    if (e.p > cursorLimit(e)) e.p = cursorLimit(e);
    int oldFirst = e.first;
    scrollToCursor(e);
    if (redraw || e.first != oldFirst) showField(e);
    placeCursor(e);
  }
  setCursorShape(10, 11);
  e.selected = false;
  showField(e);
}

// ---- the number editors ---------------------------------------------------------

namespace {

// A bound as typed: the shortest text that reads back as it.
std::string boundText(double x) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, x);
  return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("?");
}

// The refusal of an entry: a beep, and the range on the note line.
void refuseEntry(const NumberRange& range, bool whole, const FieldNote& note) {
  beep();
  if (note.width <= 0) return;
  std::string text = cutTo(rangeText(range, whole), note.width);
  writeText(note.column, note.row, text, 0x0E);
  fillCells(note.column + int(text.size()), note.row, note.width - int(text.size()), ' ', 0x0E);
}

}  // namespace

std::string rangeText(const NumberRange& range, bool whole) {
  return std::string(whole ? "Type a whole number from " : "Type a number from ") + boundText(range.low) + " to " +
         boundText(range.high);
}

void editReal(double& value, int column, int row, int formatWidth, int width, uint8_t& exitKey,
              const NumberRange& range, const FieldNote& note) {
  std::string s = cutTo(trimLeft(formatReal(value, formatWidth, width)), width);
  for (;;) {
    std::string t = s;
    editField(t, column, row, width, true, false, exitKey, true);
    t = trimBoth(t);
    double v = 0;
    const bool isNumber = parseReal(t, &v) && v <= realRange.high && v >= realRange.low;
    // Esc cancels the dialog: the value it leaves need not be in range
    if (exitKey == keyEscape && isNumber) {
      value = v;
      break;
    }
    if (!isNumber || v > range.high || !(v >= range.low)) {
      refuseEntry(range, false, note);
      continue;
    }
    value = v;
    break;
  }
  s = cutTo(trimLeft(formatReal(value, formatWidth, width)), width);
  writeText(column, row, s, 0x70);
}

namespace {

std::string wordText(uint16_t value, int width) {
  return trimLeft(cutTo(padLeft(std::to_string(value), width), width));
}

}  // namespace

void editWord(uint16_t& value, int column, int row, int width, uint8_t& exitKey, const NumberRange& range,
              const FieldNote& note) {
  const int64_t low = range.low > 0 ? int64_t(range.low) : 0;
  const int64_t high = range.high < 65535 ? int64_t(range.high) : 65535;
  std::string s = wordText(value, width);
  for (;;) {
    std::string t = trimLeft(s);
    editField(t, column, row, width, true, false, exitKey, true);
    t = trimBoth(t);
    int64_t v = 0;
    // Esc cancels the dialog: the value it leaves need not be in range
    if (exitKey == keyEscape && parseWhole(t, 0, 65535, &v)) {
      value = uint16_t(v);
      break;
    }
    if (!parseWhole(t, low, high, &v)) {
      refuseEntry({double(low), double(high)}, true, note);
      continue;
    }
    value = uint16_t(v);
    break;
  }
  writeText(column, row, wordText(value, width), 0x70);
}

// ---- the engine ------------------------------------------------------------------

namespace {

// A field as shown: its text cut to the field (a long path shows its start),
// padded with blanks to the field's width.
void drawField(const DialogItem& item, uint8_t attr) {
  std::string shown = cutTo(item.valueText, item.fieldWidth);
  writeText(item.fieldX, item.fieldY, shown, attr);
  fillCells(item.fieldX + int(shown.size()), item.fieldY, item.fieldWidth - int(shown.size()), ' ', attr);
}

// Esc: the run ends, cancelled, with the focus on the OK box.
void cancelDialog(DialogDef& def) {
  def.currentItem = def.itemCount;
  def.exitKey = keyEscape;
  def.done = true;
}

void visitToggle(DialogDef& def, int index) {
  DialogItem& item = def.items[index];
  DialogToggle& toggle = dialogToggles[index];
  drawField(item, 0x70);
  gotoXY(item.fieldX, item.fieldY);
  uint8_t key = getKey();
  switch (key) {
    case ' ':
    case keyLeft:
    case keyRight:
      toggle.state = toggle.state == 0 ? 1 : 0;
      item.valueText = toggle.stateText[toggle.state];
      break;
    case keyEnter:
    case keyPrevious:
    case keyNext:
      def.exitKey = key;
      break;
    case keyEscape:
      cancelDialog(def);
      break;
    default:
      // the quit keys too: a toggle only takes its own keys (keyNone has
      // beeped in getKey already)
      if (key != keyNone) beep();
      break;
  }
  drawField(item, 0x70);
}

void visitButton(DialogDef& def, int index) {
  DialogItem& item = def.items[index];
  writeText(item.fieldX, item.fieldY, item.valueText, 0x70);
  gotoXY(item.fieldX, item.fieldY);
  uint8_t key = getKey();
  switch (key) {
    case keyEnter:
      def.done = true;
      break;
    case keyEscape:
      cancelDialog(def);
      break;
    case keyPrevious:
    case keyNext:
      def.exitKey = key;
      break;
    default:
      if (key != keyNone) beep();  // keyNone has beeped in getKey already
      break;
  }
  writeText(item.fieldX, item.fieldY, item.valueText, 0x70);
}

}  // namespace

void drawDialog(const DialogDef& def) {
  openWindow(def.x1, def.y1, def.x2, def.y2, def.title, true, 0x20, 0x0F);
  writeText(def.headerX, def.headerY, def.header, 0x0F);
  for (int i = 1; i <= def.itemCount && i <= maxDialogItems; ++i) {
    const DialogItem& item = def.items[i];
    writeText(item.labelX, item.labelY, item.label, 0x0F);
  }
  for (int i = 1; i <= def.itemCount && i <= maxDialogItems; ++i) drawField(def.items[i], 0x20);
}

namespace {

bool isNumberKind(uint8_t kind) { return kind == kindReal || kind == kindWhole; }

// The dialog's bottom line, inside the frame: where an item's note and a
// refused number's range are said.
FieldNote bottomLine(const DialogDef& def) {
  return {.column = 2, .row = def.y2 - def.y1 - 1, .width = def.x2 - def.x1 - 3};
}

bool dialogHasNotes(const DialogDef& def) {
  for (int i = 1; i < def.itemCount && i <= maxDialogItems; ++i)
    if (isNumberKind(def.items[i].kind) || !def.items[i].note.empty()) return true;
  return false;
}

// The focused item's note on the bottom line (blank when it has none), in
// a dialog whose items have notes or numbers.
void showNote(const DialogDef& def, int index) {
  if (!dialogHasNotes(def)) return;
  const FieldNote line = bottomLine(def);
  const std::string text = cutTo(def.items[index].note, line.width);
  writeText(line.column, line.row, text, 0x0F);
  fillCells(line.column + int(text.size()), line.row, line.width - int(text.size()), ' ', 0x0F);
}

NumberRange itemRange(const DialogItem& item) {
  if (item.low == 0 && item.high == 0) return item.kind == kindReal ? realRange : wordRange;
  return {item.low, item.high};
}

// One visit of the focused item: its field is edited (or the OK box waits)
// until a key leaves it; def.exitKey and def.done tell how.
void visitItem(DialogDef& def, int index) {
  DialogItem& item = def.items[index];
  showNote(def, index);
  if (index == def.itemCount) {
    okBox(def.done, item.labelX, item.labelY, 0x70, def.exitKey);
    return;
  }
  switch (item.kind) {
    case kindOutputFile:
      // file names keep the case they were typed in: Linux names are
      // case-sensitive
      editField(item.valueText, item.fieldX, item.fieldY, item.fieldWidth, false, true, def.exitKey);
      if (outputFileCheck != nullptr) outputFileCheck(def, index, def.exitKey);
      break;
    case kindReal:
      editReal(dialogReals[index], item.fieldX, item.fieldY, item.fieldWidth, item.fieldWidth, def.exitKey,
               itemRange(item), bottomLine(def));
      item.valueText = cutTo(trimLeft(formatReal(dialogReals[index], item.fieldWidth, item.fieldWidth)),
                             item.fieldWidth);
      break;
    case kindWhole:
      editWord(dialogWords[index], item.fieldX, item.fieldY, item.fieldWidth, def.exitKey, itemRange(item),
               bottomLine(def));
      item.valueText = wordText(dialogWords[index], item.fieldWidth);
      break;
    case kindToggle:
      visitToggle(def, index);
      break;
    case kindButton:
      visitButton(def, index);
      break;
    case kindText:
      editField(item.valueText, item.fieldX, item.fieldY, item.fieldWidth, false, true, def.exitKey);
      break;
    case kindFilePattern:
      editField(item.valueText, item.fieldX, item.fieldY, item.fieldWidth, false, true, def.exitKey);
      if (!item.valueText.empty() && filePatternCheck != nullptr) filePatternCheck(def, index, def.exitKey);
      break;
    default:
      // an item with no field before the OK box is passed over
      def.exitKey = keyNext;
      break;
  }
}

// After a visit that did not end the run: the focus moves by the key that
// left the item, wrapping at both ends; Esc ends the run on the OK box.
void moveFocus(DialogDef& def, int index) {
  switch (def.exitKey) {
    case keyPrevious:
      def.currentItem = index == 1 ? def.itemCount : uint8_t(index - 1);
      break;
    case keyEnter:
    case keyNext:
      def.currentItem = index == def.itemCount ? 1 : uint8_t(index + 1);
      break;
    case keyEscape:
      cancelDialog(def);
      break;
    default:
      break;  // the same item is visited again
  }
}

}  // namespace

void runDialog(DialogDef& def) {
  if (def.itemCount < 1 || def.itemCount > maxDialogItems) return;
  if (def.currentItem < 1 || def.currentItem > def.itemCount) def.currentItem = 1;
  // back after a button's action: the focus moves on past the button
  if (def.currentItem != 1 && def.items[def.currentItem].kind == kindButton) {
    drawField(def.items[def.currentItem], 0x20);
    ++def.currentItem;
    drawField(def.items[def.currentItem], 0x70);
  }
  do {
    def.done = false;
    def.exitKey = dialogButton;
    const int index = def.currentItem;
    visitItem(def, index);
    if (!def.done) {
      drawField(def.items[index], 0x20);
      moveFocus(def, index);
    }
  } while (!def.done);
}
