/*
 * Works on paths as text: a path is made absolute first, then cut at its slashes and put together
 * again from the parts that count. Directory and file name part at the last "/", name and
 * extension at the last "." after it, so a dot in a directory does not start an extension. Pattern
 * matching builds on that split and compares first the names, then the extensions.
 */
#include "core/paths.h"

#include <vector>

#include "platform/os/system.h"

std::string expandPath(const std::string& path, const std::string& base) {
  std::string full;
  if (!path.empty() && path[0] == '/') {
    full = path;
  } else if (path == "~" || path.rfind("~/", 0) == 0) {
    // Only the "~" goes: "~/a" with the home "/home/u" gives "/home/u/a".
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
      // "/a/b/../c" drops b and gives "/a/c"; at the root there is nothing to drop, so "/../c"
      // gives "/c".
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

// The last dot decides: "a.tar.gz" gives "a.tar" and ".gz", and ".tif" gives an empty name and
// ".tif".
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
      // The last star takes one more character and the rest of the pattern is tried again from
      // there: "*ab" on "aab" fails at the second a, then matches with the star holding the first
      // a.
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

// A pattern without an extension asks for a file without one: "a*" takes "abc" but not "abc.tif".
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

std::string baseName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string directoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string imageStem(const std::string& path) {
  std::string stem = baseName(path);
  std::size_t dot = stem.rfind('.');
  // A leading dot starts no extension here, unlike in splitPath: ".tif" stays ".tif" rather than
  // becoming empty.
  if (dot != std::string::npos && dot > 0) stem.resize(dot);
  return stem;
}
