// Paths as both programs take them: expanded to their full form, split
// into directory, name and extension, matched against wildcard patterns,
// and the parts filum-batch names its files by. Text only: nothing here
// touches a file but for the home and current directories of expandPath.
#pragma once

#include <string>

// The full form of path: "~" or "~/..." from the home directory, a relative
// path from base (the current directory when base is empty), then "." and
// ".." resolved in the text (".." of "/" is "/"). A trailing "/" is kept.
std::string expandPath(const std::string& path, const std::string& base = std::string());

// Splits a path into its directory (up to and including the last "/", ''
// when none), its name and its extension (from the last "." of the part
// after the directory, the "." included; '' when there is none).
void splitPath(const std::string& path, std::string* dir, std::string* name, std::string* ext);

// Whether a file name matches a wildcard pattern (a name without directory):
// "*" any run of characters, "?" any one character, letters in either case;
// the pattern's name and extension are matched against the file's name and
// extension separately, and an extension ".*" also matches none.
bool matchesPattern(const std::string& pattern, const std::string& fileName);

// The name of path without its directory ("scans/a.tif": "a.tif").
std::string baseName(const std::string& path);

// The directory of path with its trailing "/", '' when it has none.
std::string directoryOf(const std::string& path);

// The name without its directory and extension ("scans/a.tif": "a"), which
// names the files made for an image (a-binary.tif, a-overlay.png).
std::string imageStem(const std::string& path);
