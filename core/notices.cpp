#include "core/notices.h"

#include <cstdio>
#include <string_view>

#include "core/state.h"

namespace {

// One notice's wording. In the texts {name} stands for the current image's
// name, {a} and {b} for the notice's two numbers, {s} and {t} for the texts
// of showNoticeAbout.
struct NoticeWording {
  NoticeCode code;
  const char* title;
  bool nameInLine;  // the one-line form puts " (name):" after the title
  std::array<const char*, 3> lines;  // nullptr after the last
};

// The lines begin with a blank, so that the one-line form can run them
// together. An empty first line leaves the box's first row blank.
constexpr std::array<NoticeWording, 10> wordings = {{
    {.code = noticeDataError, .title = " ERROR IN {name}! ", .nameInLine = false,
     .lines = {" The image file internal data contains errors,", " and cannot be read correctly.", nullptr}},
    {.code = noticeFileLength, .title = " File Length Error! ", .nameInLine = false,
     .lines = {" The header of image file {name}", " gives a height of {b} lines,", " but only {a} lines were found."}},
    {.code = noticeTiffBatch, .title = " Notice! ", .nameInLine = false,
     .lines = {"", " TIFF output will not work in batch mode.", " You will get output only for the first file!"}},
    {.code = noticeInvalidPath, .title = " Warning! ", .nameInLine = false,
     .lines = {" Invalid path: the folder cannot be read:", " {t}", nullptr}},
    {.code = noticeNoMatch, .title = " No Match ", .nameInLine = false,
     .lines = {" No file matches {s}", " in the folder {t}", nullptr}},
    {.code = noticeTiffTag, .title = " Tiff Error ", .nameInLine = true,
     .lines = {" May not read this file correctly with the", " current setting on tag {a}.", nullptr}},
    {.code = noticeTooWide, .title = " File Too Wide ", .nameInLine = true,
     .lines = {" The image file is {a} pixels wide, but the", " program can only handle widths up to {b}.", nullptr}},
    {.code = noticeCollision, .title = " Collision! ", .nameInLine = true,
     .lines = {"", " Heap-Stack Collision.  Image is corrupted or too complex.",
               " Try increasing size of object stack (currently {a})."}},
    {.code = noticeTooHigh, .title = " File Too High ", .nameInLine = true,
     .lines = {" The image file is {a} lines high, but the", " program can only handle heights up to {b}.", nullptr}},
    {.code = noticeNoPixels, .title = " No Pixels ", .nameInLine = true,
     .lines = {" The image file is {a} pixels wide and {b}", " lines high: there is nothing to analyse.", nullptr}},
}};

// The texts of the notice being shown by showNoticeAbout; empty otherwise.
std::array<std::string, 2> heldTexts;

// text with its placeholders filled in, in one pass: a name that itself
// contains "{a}" stays as it is
std::string fillIn(const char* text, const std::string& name, uint32_t a, uint32_t b) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    std::string_view rest(p);
    if (rest.starts_with("{name}")) {
      out += name;
      p += 5;
    } else if (rest.starts_with("{s}") || rest.starts_with("{t}")) {
      out += heldTexts[p[1] == 's' ? 0 : 1];
      p += 2;
    } else if (rest.starts_with("{a}") || rest.starts_with("{b}")) {
      out += std::to_string(p[1] == 'a' ? a : b);
      p += 2;
    } else {
      out += *p;
    }
  }
  return out;
}

const NoticeWording* findWording(NoticeCode code) {
  for (const NoticeWording& w : wordings) {
    if (w.code == code) return &w;
  }
  return nullptr;
}

std::string trimmed(const std::string& s) {
  std::size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

bool noticeWords(NoticeCode code, uint32_t a, uint32_t b, NoticeWords* words) {
  const NoticeWording* w = findWording(code);
  if (w == nullptr) return false;
  const std::string name = currentImageName();
  words->title = fillIn(w->title, name, a, b);
  words->lineCount = 0;
  for (const char* line : w->lines) {
    if (line == nullptr) break;
    words->lines[std::size_t(words->lineCount++)] = fillIn(line, name, a, b);
  }
  return true;
}

std::string noticeText(NoticeCode code, uint32_t a, uint32_t b) {
  NoticeWords words;
  if (!noticeWords(code, a, b, &words)) {
    return "Notice " + std::to_string(unsigned(code)) + " (" + std::to_string(a) + ", " + std::to_string(b) + ")";
  }
  std::string text = trimmed(words.title);
  if (findWording(code)->nameInLine) text += " (" + currentImageName() + "):";
  for (int i = 0; i < words.lineCount; ++i) text += words.lines[std::size_t(i)];
  return text;
}

void showNotice(NoticeCode code, uint32_t a, uint32_t b) {
  if (app.noticeHook != nullptr) {
    app.noticeHook(code, a, b, app.noticeHookUser);
  } else {
    std::string text = noticeText(code, a, b);
    std::fprintf(stderr, "%s\n", text.c_str());
  }
  // the side effects belong to the notice, whichever form shows it
  if (code == noticeDataError || code == noticeFileLength) app.imageOk = false;
  if (code == noticeInvalidPath || code == noticeNoMatch) app.fileListDir.clear();
}

void showNoticeAbout(NoticeCode code, const std::string& s, const std::string& t) {
  heldTexts = {s, t};
  showNotice(code, 1, 1);
  heldTexts = {};
}
