/*
 * Turns typed file names into full paths and shortens paths for display. An image pattern is
 * completed, then tested against its directory, with a notice on failure; an output name is only
 * resolved, without touching the disk.
 */
#include "files/filenames.h"

#include <vector>

#include "core/state.h"

std::string pathInCells(const std::string& path, std::size_t room) {
  if (path.size() <= room) return path;
  // The mark takes one cell, so room 10 leaves the last 9 characters.
  return std::string(1, char(0xAE)) + path.substr(path.size() - (room - 1));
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
  const bool readable = scanDirectory(dir, [&](const DirectoryEntry& entry) {
    // Each entry overwrites found, so the scan must end at the first match.
    found = entry.isFile && matchesPattern(wanted, entry.name);
    return !found;
  }, &error);
  // the box's lines hold 59 columns: " No file matches " and the pattern,
  // " in the folder " and the folder
  if (!readable) showNoticeAbout(noticeInvalidPath, "", pathInCells(dir, 57));
  else if (!found) showNoticeAbout(noticeNoMatch, pathInCells(wanted, 42), pathInCells(dir, 44));
  return found;
}

std::string outputPath(const std::string& typed) {
  if (!typed.empty() && typed[0] == '/') return typed;
  // A name like "~old" doesn't pass and is taken as relative.
  if (typed == "~" || typed.rfind("~/", 0) == 0) return expandPath(typed);
  return expandPath(typed, app.fileListDir);
}
