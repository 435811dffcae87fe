#include "files/filenames.h"

#include <vector>

#include "core/state.h"

// ---- paths ---------------------------------------------------------------------

std::string expandPath(const std::string& path, const std::string& base) {
  std::string full;
  if (!path.empty() && path[0] == '/') {
    full = path;
  } else if (path == "~" || path.rfind("~/", 0) == 0) {
    full = homeDirectory() + path.substr(1);
  } else {
    std::string from = base.empty() ? currentDirectory() : base;
    if (from.empty()) from = "/";  // the current directory was removed
    if (from.back() != '/') from += '/';
    full = from + path;
  }
  // "." and ".." are resolved on the text, as the name was typed
  const bool trailingSlash = full.back() == '/' || full.ends_with("/.") || full.ends_with("/..");
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= full.size()) {
    std::size_t slash = full.find('/', start);
    if (slash == std::string::npos) slash = full.size();
    std::string part = full.substr(start, slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string result;
  for (const std::string& part : parts) result += "/" + part;
  if (result.empty()) return "/";
  if (trailingSlash) result += '/';
  return result;
}

void splitPath(const std::string& path, std::string* dir, std::string* name, std::string* ext) {
  std::size_t slash = path.rfind('/');
  std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  *dir = path.substr(0, nameStart);
  std::string rest = path.substr(nameStart);
  std::size_t dot = rest.rfind('.');
  if (dot == std::string::npos) {
    *name = rest;
    ext->clear();
  } else {
    *name = rest.substr(0, dot);
    *ext = rest.substr(dot);
  }
}

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// "*" and "?" over the whole of text, letters in either case. The usual
// backtracking over the last "*": linear in practice, never recursive.
bool globMatch(const std::string& pattern, const std::string& text) {
  std::size_t p = 0, t = 0;
  std::size_t starP = std::string::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(text[t]))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starT = t;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool matchesPattern(const std::string& pattern, const std::string& fileName) {
  std::string ignored, patternName, patternExt, name, ext;
  splitPath(pattern, &ignored, &patternName, &patternExt);
  splitPath(fileName, &ignored, &name, &ext);
  if (!globMatch(patternName, name)) return false;
  // ".*" matches any extension and none; "." only none
  if (patternExt.empty() || patternExt == ".") return ext.empty();
  if (patternExt == ".*" && ext.empty()) return true;
  if (ext.empty()) return globMatch(patternExt.substr(1), "");
  return globMatch(patternExt.substr(1), ext.substr(1));
}

// ---- the image pattern ------------------------------------------------------------

bool normalisePattern(std::string& pattern) {
  std::string full = expandPath(pattern);
  if (full.back() != '/' && isDirectory(full)) full += '/';
  std::string dir, name, ext;
  splitPath(full, &dir, &name, &ext);
  if (name.empty()) name = "*";
  if (ext.empty()) ext = ".*";
  pattern = dir + name + ext;
  const std::string wanted = name + ext;
  bool found = false;
  int error = 0;
  scanDirectory(dir, [&](const DirectoryEntry& entry) {
    found = entry.isFile && matchesPattern(wanted, entry.name);
    return !found;
  }, &error);
  if (!found) showNotice(noticeInvalidPath, 1, 1);
  return found;
}

std::string outputPath(const std::string& typed) {
  if (!typed.empty() && typed[0] == '/') return typed;
  if (typed == "~" || typed.rfind("~/", 0) == 0) return expandPath(typed);
  return expandPath(typed, app.fileListDir);
}
