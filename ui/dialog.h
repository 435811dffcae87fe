// The dialog engine: the one-line field editor, the number editors and
// formatter, and the engine that draws and runs the forms described by
// DialogDef records.
//
// Every form of the program (preferences, binary operation, thresholds,
// image information, analysis information, file names) is a DialogDef held
// as initialised data. A form has a window, a header line and up to ten
// items; each item is a label and a field of one kind, and the last item is
// always the " OK " box. runDialog moves the focus from item to item and
// returns when the user accepts with OK (exitKey 0), cancels with Esc
// (keyEscape) or presses a button (1, with currentItem on the button).
//
// Caller protocol: fill the value stores and the valueTexts, set currentItem
// to 1, drawDialog, runDialog (again after each button's action while
// currentItem < itemCount), closeWindow, then take the values unless exitKey
// is keyEscape.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui/keyreader.h"

// ---- dialog records ------------------------------------------------------------

enum DialogItemKind : uint8_t {
  kindPlain = 0,        // no field; only the last item (the OK box)
  kindOutputFile = 1,   // output file name, insert mode, checked when left
  kindReal = 2,         // dialogReals[item], -10000 to 10000
  kindWhole = 3,        // dialogWords[item], 0 to 65535
  kindToggle = 4,       // dialogToggles[item]
  kindButton = 5,       // Enter ends the run so that the caller can act
  kindFilePattern = 6,  // image file name or wildcard pattern, insert mode
  kindText = 7,         // any text (a name, a list), insert mode, taken as typed
};

struct DialogItem {
  std::string label;      // at most 60 characters
  std::string valueText;  // the field's text as shown; the value itself for text kinds
  uint8_t kind = kindPlain;
  uint8_t labelX = 0, labelY = 0;  // window-relative (inside the frame), 1-based
  uint8_t fieldX = 0, fieldY = 0;
  uint8_t fieldWidth = 0;          // columns, and the longest text that can be typed
  // a number field's range; both 0: the kind's own (-10000 to 10000, 0 to 65535)
  double low = 0, high = 0;
  // shown on the dialog's bottom line while the item has the focus ('' none)
  std::string note = {};
};

constexpr int maxDialogItems = 10;

struct DialogDef {
  std::string title;  // at most 30 characters
  uint8_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // screen rectangle, frame included
  uint8_t currentItem = 1;  // focused item, 1 to itemCount
  uint8_t itemCount = 2;    // 2 to 10; item itemCount is the OK box
  uint8_t exitKey = dialogAccepted;  // after a run: dialogAccepted, keyEscape cancelled, dialogButton
  bool done = false;
  std::string header;  // at most 60 characters
  uint8_t headerX = 0, headerY = 0;
  std::array<DialogItem, maxDialogItems + 1> items{};  // 1 to itemCount; 0 unused
};

struct DialogToggle {
  uint8_t state = 0;                        // 0 or 1
  std::array<std::string, 2> stateText{};  // shown for each state, at most 8 characters
};

// The value stores shared by all dialogs, indexed by item number 1 to 10
// (index 0 unused). Two dialogs open at once use different item numbers.
extern std::array<uint16_t, maxDialogItems + 1> dialogWords;
extern std::array<double, maxDialogItems + 1> dialogReals;
extern std::array<DialogToggle, maxDialogItems + 1> dialogToggles;

// The checks an output-file field and a file-pattern field get when they are
// left (they may change the item's valueText and exitKey); nullptr leaves the
// text as typed. The file-name module installs them.
using DialogFieldCheck = void (*)(DialogDef& def, int item, uint8_t& exitKey);
extern DialogFieldCheck outputFileCheck;
extern DialogFieldCheck filePatternCheck;

// ---- editors ---------------------------------------------------------------------

// Edits text in place in the field at (column, row), width columns wide, in
// 70h. With selectAll the whole text starts selected and is shown in
// reverse (07h): the first printable key replaces it, Backspace and Delete
// clear it, the arrows, Home, End and Insert drop the selection and edit as
// without it. With exitKey 0 on entry the field is left only with Enter or Esc and
// exitKey stays 0; otherwise the move keys leave it too and exitKey gets the
// code of the key that left it (keyEnter, keyPrevious, keyNext or
// keyEscape). Esc on a changed text brings the starting text back; Esc on
// the starting text leaves. Typing never makes the text longer than width.
// A text given longer than the field (a long path) is kept whole; the field
// shows the part around the cursor.
void editField(std::string& text, int column, int row, int width, bool upperCase, bool insertMode,
               uint8_t& exitKey, bool selectAll = false);

// Where a number editor says why it refused an entry: a line of the
// window, width columns from column (width 0: nowhere, only the beep).
struct FieldNote {
  int column = 0, row = 0, width = 0;
};

// The range a number editor takes, both ends included.
struct NumberRange {
  double low = 0, high = 0;
};
constexpr NumberRange realRange{-10000, 10000};
constexpr NumberRange wordRange{0, 65535};

// "Type a whole number from 1 to 8" and the like: the refusal of an entry
// outside range (or no number at all).
std::string rangeText(const NumberRange& range, bool whole);

// Edits a real number until it converts and lies in range; the field's text
// starts selected (editField's selectAll). A refused entry beeps, says the
// range at note and shows the previous text again, selected.
void editReal(double& value, int column, int row, int formatWidth, int width, uint8_t& exitKey,
              const NumberRange& range = realRange, const FieldNote& note = {});

// Edits a whole number until it converts and lies in range (within 0 to
// 65535), as editReal.
void editWord(uint16_t& value, int column, int row, int width, uint8_t& exitKey,
              const NumberRange& range = wordRange, const FieldNote& note = {});

// The text of x in at least width characters with decimals decimals: fixed
// point while it fits, else a mantissa with "E" and the exponent (large
// numbers) or "E-" and the exponent (small ones).
std::string formatReal(double x, int width, int decimals);

// ---- the engine --------------------------------------------------------------------

// Opens the dialog's window and draws header, labels and fields (the fields
// after all labels, so a button's text covers its own label).
void drawDialog(const DialogDef& def);

// Runs the dialog from currentItem. After a run that ended on a button, the
// next run starts on the item after it.
void runDialog(DialogDef& def);
