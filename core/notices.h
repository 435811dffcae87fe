// The program's notices: their codes, their words, and the seam through
// which they are shown.
//
// Each notice has one wording, a title and up to three lines, kept in one
// table. The interactive program shows it boxed (ui/notices.h: the title in
// the frame, the lines one per row); the batch tool and the default form
// show it as one line: the title, for some notices the image's name in
// brackets, then the lines run together.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// ---- codes ------------------------------------------------------------------

// The six standard notices, and the object stack's collision report, which is
// raised through the same seam so that the batch tool can report it too.
enum NoticeCode : uint8_t {
  noticeDataError = 1,    // " ERROR IN name! ": internal data contains errors
  noticeFileLength = 2,   // A lines found, B given by the header
  noticeTiffBatch = 3,    // TIFF output only for the first file of a batch
  noticeInvalidPath = 4,  // invalid path or file name
  noticeTiffTag = 5,      // questionable tag A
  noticeTooWide = 6,      // A pixels wide, limit B
  noticeCollision = 7,    // object stack full (not one of the six boxed notices)
  noticeTooHigh = 8,      // A lines high, limit B (heights above 65535)
  noticeNoPixels = 9,     // a TIFF image A pixels wide and B lines high, one of them 0
  noticeNoMatch = 10,     // no file matches pattern S in folder T
};

// Shows a notice. The default form is one line on standard error with the
// notice's own words; the interactive program installs its boxed form.
using NoticeHook = void (*)(NoticeCode code, uint32_t a, uint32_t b, void* user);

// ---- words --------------------------------------------------------------------

// A notice's words with the image's name and the numbers filled in.
struct NoticeWords {
  std::string title;  // as the box's frame shows it, blanks included
  // the lines as the box shows them, each from its row's first column; an
  // empty line leaves its row blank
  std::array<std::string, 3> lines{};
  int lineCount = 0;
};

// The words of code for the current image with the numbers a and b; false
// (and nothing filled in) for a code that has none.
bool noticeWords(NoticeCode code, uint32_t a, uint32_t b, NoticeWords* words);

// The text of a notice as one line (no line end), for standard error and logs.
std::string noticeText(NoticeCode code, uint32_t a, uint32_t b);

// ---- showing -------------------------------------------------------------------

// Raises a notice through app.noticeHook (or on standard error), then applies
// its side effects whichever form showed it: a data error or a short file
// makes the image unusable (imageOk false), an invalid path forgets the file
// list's directory.
void showNotice(NoticeCode code, uint32_t a, uint32_t b);

// showNotice (a and b 1) for a notice that names texts besides the image: a
// pattern s and a folder t (notices 4 and 10). The words of the notice
// being shown fill them in.
void showNoticeAbout(NoticeCode code, const std::string& s, const std::string& t);
