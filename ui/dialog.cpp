#include "ui/dialog.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/numbers.h"
#include "platform/console.h"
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

std::string formatReal(double x, int w, int d) {
  std::string s;
  if (!std::isfinite(x)) {
    s = std::isnan(x) ? "NAN" : (x < 0 ? "-INF" : "INF");
  } else if (std::fabs(x) > 1 || x == 0) {
    int n = x >= 0 ? w : w + 1;
    double q = std::fabs(x);
    for (int i = 0; i < n; ++i) q *= 0.1;
    if (q < 1) {
      // the whole fixed text is returned (25.5 with 8 decimals is 11
      // characters); the field editors keep what fits
      s = trimLeft(fixedText(x, d, w));
    } else {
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
      s = mantissa + "E" + std::to_string(e);
    }
  } else {
    int e = 0;
    double m = x;
    do {
      m *= 10;
      ++e;
    } while (std::fabs(m) < 1);
    if (d >= e) {
      s = fixedText(x, d, w);
    } else {
      if (w < 6) w = 6;
      int k = exponentDigits(e);
      std::string mantissa = cutTo(trimLeft(fixedText(m, d, w + 10)), w - (k + 2));
      s = mantissa + "E-" + std::to_string(e);
      while (int(s.size()) > w) {
        std::size_t pos = s.find('E');
        if (pos == 0 || pos == std::string::npos) break;
        s.erase(pos - 1, 1);
      }
    }
  }
  return padLeft(s, w);
}

// ---- the line editor ---------------------------------------------------------

void editField(std::string& text, int column, int row, int width, bool upperCase, bool insertMode,
               uint8_t& exitKey) {
  const std::string startText = text;
  // typing never makes a text longer than its field (nor than 60), or than
  // it was on entry when a caller gave a longer one
  int typingLimit = width < 60 ? width : 60;
  if (int(startText.size()) > typingLimit) typingLimit = int(startText.size());
  // A text longer than the field can only come from a caller (a long path);
  // the cursor may then go one past its end, and the field shows the part
  // from `first` on.
  auto cursorLimit = [&] { return int(text.size()) > width ? int(text.size()) + 1 : width; };
  int first = 0;
  int p = 1;
  auto scrollToCursor = [&] {
    if (int(text.size()) <= width) {
      first = 0;
    } else {
      if (p - 1 < first) first = p - 1;
      if (p - 1 >= first + width) first = p - width;
    }
  };
  auto show = [&] {
    std::string shown = first < int(text.size()) ? text.substr(first, width) : std::string();
    writeText(column, row, shown, 0x70);
    fillCells(column + int(shown.size()), row, width - int(shown.size()), ' ', 0x70);
  };
  auto placeCursor = [&] { gotoXY(column + p - 1 - first, row); };

  if (insertMode) {
    p = int(text.size()) + 1;
    setCursorShape(1, 9);
  } else {
    p = 1;
    setCursorShape(10, 11);
  }
  // a full field puts the cursor one past its end until the first key, so
  // that Backspace takes the last character
  scrollToCursor();
  show();
  placeCursor();

  bool finished = false;
  while (!finished) {
    uint8_t key = getKey();
    bool redraw = true;
    int length = int(text.size());
    switch (key) {
      case keyBackspace:
        if (p > 1) {
          if (p - 2 < length) text.erase(std::size_t(p - 2), 1);
          --p;
        } else {
          beep();
        }
        break;
      case keyDelete:
        if (p <= length) text.erase(std::size_t(p - 1), 1);
        break;
      case keyLeft:
        if (p > 1) --p; else beep();
        redraw = false;
        break;
      case keyRight:
        if (p <= length && p < cursorLimit()) ++p; else beep();
        redraw = false;
        break;
      case keyHome:
        p = 1;
        redraw = false;
        break;
      case keyEnd:
        p = length + 1;
        redraw = false;
        break;
      case keyInsert:
        insertMode = !insertMode;
        if (insertMode) setCursorShape(1, 9); else setCursorShape(10, 11);
        redraw = false;
        break;
      case keyEnter:
        finished = true;
        if (exitKey != 0) exitKey = keyEnter;
        redraw = false;
        break;
      case keyPrevious:
      case keyNext:
        if (exitKey != 0) {
          finished = true;
          exitKey = key;
          redraw = false;
        } else {
          beep();
        }
        break;
      case keyEscape:
        if (text != startText) {
          text = startText;
        } else {
          finished = true;
          if (exitKey != 0) exitKey = keyEscape;
          redraw = false;
        }
        break;
      case keyQuit:
        exitProgram();
      default:
        if (key >= 32 && key <= 127) {
          if ((insertMode && length >= typingLimit) || (!insertMode && length > typingLimit)) {
            beep();
            break;
          }
          char ch = char(key);
          if (upperCase && ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
          if (insertMode || p > length) {
            text.insert(std::size_t(p - 1 < length ? p - 1 : length), 1, ch);
          } else {
            text[std::size_t(p - 1)] = ch;
          }
          ++p;
        } else if (key != keyNone) {  // keyNone has beeped in getKey already
          beep();
        }
        break;
    }
    if (p < 1) p = 1;
    if (p > cursorLimit()) p = cursorLimit();
    int oldFirst = first;
    scrollToCursor();
    if (redraw || first != oldFirst) show();
    placeCursor();
  }
  setCursorShape(10, 11);
  show();
}

// ---- the number editors ---------------------------------------------------------

void editReal(double& value, int column, int row, int formatWidth, int width, uint8_t& exitKey) {
  std::string s = cutTo(trimLeft(formatReal(value, formatWidth, width)), width);
  for (;;) {
    std::string t = s;
    editField(t, column, row, width, true, false, exitKey);
    t = trimBoth(t);
    double v = 0;
    if (!parseReal(t, &v) || v > 10000.0 || !(v >= -10000.0)) {
      beep();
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

void editWord(uint16_t& value, int column, int row, int width, uint8_t& exitKey) {
  std::string s = wordText(value, width);
  for (;;) {
    std::string t = trimLeft(s);
    editField(t, column, row, width, true, false, exitKey);
    t = trimBoth(t);
    int64_t v = 0;
    if (!parseWhole(t, 0, 65535, &v)) {
      beep();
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
      def.currentItem = def.itemCount;
      def.exitKey = keyEscape;
      def.done = true;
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
      def.done = true;
      def.exitKey = keyEscape;
      def.currentItem = def.itemCount;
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
    def.exitKey = 1;
    const int index = def.currentItem;
    DialogItem& item = def.items[index];
    if (index == def.itemCount) {
      okBox(def.done, item.labelX, item.labelY, 0x70, def.exitKey);
    } else {
      switch (item.kind) {
        case kindOutputFile:
          // file names keep the case they were typed in: Linux names are
          // case-sensitive
          editField(item.valueText, item.fieldX, item.fieldY, item.fieldWidth, false, true, def.exitKey);
          if (outputFileCheck != nullptr) outputFileCheck(def, index, def.exitKey);
          break;
        case kindReal:
          editReal(dialogReals[index], item.fieldX, item.fieldY, item.fieldWidth, item.fieldWidth, def.exitKey);
          item.valueText = cutTo(trimLeft(formatReal(dialogReals[index], item.fieldWidth, item.fieldWidth)),
                                 item.fieldWidth);
          break;
        case kindWhole:
          editWord(dialogWords[index], item.fieldX, item.fieldY, item.fieldWidth, def.exitKey);
          item.valueText = wordText(dialogWords[index], item.fieldWidth);
          break;
        case kindToggle:
          visitToggle(def, index);
          break;
        case kindButton:
          visitButton(def, index);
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
    if (!def.done) {
      drawField(def.items[index], 0x20);
      switch (def.exitKey) {
        case keyPrevious:
          def.currentItem = index == 1 ? def.itemCount : uint8_t(index - 1);
          break;
        case keyEnter:
        case keyNext:
          def.currentItem = index == def.itemCount ? 1 : uint8_t(index + 1);
          break;
        case keyEscape:
          def.currentItem = def.itemCount;
          def.done = true;
          def.exitKey = keyEscape;
          break;
        default:
          break;  // the same item is visited again
      }
    }
  } while (!def.done);
}
