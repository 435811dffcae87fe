// File names: the image pattern typed into the file dialog, and the output
// file names typed into the output options dialog.
//
// Both kinds of field are checked the moment the user leaves them. A
// pattern is expanded to a full path, completed with wildcards where parts
// are missing, and tested against its directory. An output name opens its
// file at once: a new file is created, an existing summary or per-object
// file may be appended to, an existing binary TIFF file is refused. So when
// the output options dialog closes, every named output file is open and a
// name that cannot be used has been emptied.
//
// Paths are Linux paths: "/" separates, a path beginning with "/" is
// absolute, "~/" at the start is the home directory, names keep the case
// they were typed in and are never cut (a cut path names another file).
// Wildcards ("*" and "?") match case-insensitively, the name and the
// extension (after the last ".") each on their own, so "*.tif" finds
// "a.TIF", and "SCAN.*" finds "SCAN" as well as "SCAN.tif".
//
// The pure path functions and normalisePattern need no screen (notice 4 goes
// through showNotice); the checks of the output fields, which draw boxes,
// are the dialogs library's (files/filenamedialog.h).
#pragma once

#include <cstdint>
#include <string>

#include "core/paths.h"
#include "files/outputfiles.h"
#include "platform/os/system.h"
#include "ui/dialog.h"

// ---- paths (expandPath, splitPath, matchesPattern: core/paths.h) -------------

// A path shown in room cells (room >= 2): the whole path when it fits,
// otherwise its end after a « (the end names the file). Only what is shown
// is cut, never the path itself.
std::string pathInCells(const std::string& path, std::size_t room);

// ---- the image pattern ------------------------------------------------------------

// Replaces pattern by its normalised form: the full path (expandPath), "/"
// added when it names an existing directory, "*" for an empty name and ".*"
// for an empty extension. Shows notice 4 (which also empties fileListDir)
// when the directory cannot be read or no regular file in it matches; the
// pattern keeps its normalised text then too. True when a file matched.
bool normalisePattern(std::string& pattern);

// ---- output files ---------------------------------------------------------------------

// The items of the output options dialog that carry file names, and so the
// index of each output file of an OutputFiles record: 1 the summary file (summaryFileName,
// summaryFileOpen, summaryFile), 2 the per-object file (objectFileName,
// objectFileOpen, objectFile), 5 the binary TIFF file (tiffFileName,
// tiffFileCreated; the file is created empty here and written by the
// analysis).
enum OutputItem : int { outputSummary = 1, outputObjects = 2, outputTiff = 5 };

// fileExists(name) of platform/os/system.h tells whether an output name is
// taken: any directory entry counts, readable or not, since counting an
// existing file that cannot be read as missing would let a create truncate
// it.

// The output name as it will be opened: an absolute path as typed, "~/..."
// from the home directory, a relative name in fileListDir (the directory of
// the chosen images), or in the current directory when no images are chosen.
std::string outputPath(const std::string& typed);
