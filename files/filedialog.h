// Choosing the images: the " Image File Name(s) " dialog and its directory
// browser, and the file list they fill.
//
// The user types a file name or a wildcard pattern (default "*.tif"), or
// presses " Browse... " to pick files in a browser where files are marked
// one by one, the list is sorted by name, date or size, and directories are
// entered. The result is the file list (app.fileList, fileCount, fileIndex),
// up to maxFileEntries files, all in one directory (app.fileListDir, with a
// trailing "/"). With more than one file the program works in batch mode:
// each later call of chooseImageFiles takes the next file of the list and
// shows nothing.
//
// The list holds FileEntry records; an entry is freed by emptying its name
// (a batch frees each entry once it has been analysed) and the whole list by
// freeFileList. The process's current directory follows the directories the
// user enters in the browser, and stays there.
#pragma once

#include <cstdint>
#include <string>

#include "core/state.h"
#include "ui/dialog.h"

// ---- state ---------------------------------------------------------------------

// sortMode values: how sortFileList orders the list. Names compare without
// regard to case, equal ones by their exact bytes; date and size ties go by
// name, so every mode gives one fixed order.
enum SortMode : uint8_t {
  sortByName = 1,
  sortByDate = 2,  // newest first
  sortBySize = 3,  // smallest first; directories count 0
};
extern uint8_t sortMode;  // sortByName at start; kept for the whole run

// The " Image File Name(s) " dialog: window (9,16)-(72,24); item 1 the
// pattern field (its valueText is the pattern, kept between calls), item 2
// the " Browse..." button, item 3 the OK box.
extern DialogDef fileNameDialog;

// ---- the File step -----------------------------------------------------------------

// The File step of the main loop, through its menu action table:
// - in the middle of a batch (1 <= fileIndex < fileCount) it shows nothing:
//   it frees the entry just analysed and advances fileIndex;
// - otherwise it frees what is left of the list and runs the dialog (with
//   the browser behind its button) until OK or Esc.
// On return either fileCount = fileIndex = 0 (nothing matched, or the dialog
// was cancelled), or fileCount >= 1, fileIndex = 1, the entries are the
// chosen files in sortMode order and fileListDir is their directory. The
// image's full name is fileListDir + fileList[fileIndex - 1].name.
// Needs the field checks installed (installFileNameChecks, files/filenamedialog.h)
// and, for notice 4 as a box, the notice boxes (installNoticeBoxes).
void chooseImageFiles();

// ---- the list ---------------------------------------------------------------------

// Reads the directory of pattern (a full path whose last part is a wildcard
// name) into the list: when withDirectories, its subdirectories first (".."
// included, "." not), then the regular files that match. The list holds at
// most maxFileEntries entries; when more match, the first ones in sortMode
// order are kept and a notice tells how many matched and how many were
// taken. The selection count starts at 0. False when the directory cannot be
// read (the list is then empty).
bool buildFileList(const std::string& pattern, bool withDirectories = true);

// Sorts entries 1 to fileCount by sortMode.
void sortFileList();

// The browser loop on the list, in the console window of the list area (11
// rows of 21 cells): Up, Down, PgUp, PgDn, Home and End move; Space, Left and
// Right mark or unmark a file; Enter on a directory enters it (pattern's
// directory follows it, the list is read again), Enter on a file accepts the
// marks; Esc clears every mark; N, D or T, S sort by name, date, size; the
// quit keys end the program. The highlighted entry's whole name is on the
// browser's bottom line, and a sort keeps the highlight on its entry.
// Returns true when the user accepts, false on Esc.
bool browseFiles(std::string& pattern);

// Keeps only the selected entries, in their order; when any are kept,
// fileIndex = 1 and the dialog's pattern field shows the pattern's directory
// and their names separated by ";" (as much as 60 columns show).
void keepSelected(const std::string& pattern);

// Frees every entry: fileCount = fileIndex = 0.
void freeFileList();

// The 20-character list line of an entry: the mark (character 10h and a
// blank, or two blanks), the name in 9 columns and the extension (after the
// last ".", not a leading one) in 4, each cut with » when it does not fit,
// then "<DIR>" or the size rounded up in 4 columns with its unit (k, or M, G,
// T when the kilobytes take more than 4 digits).
std::string formatFileLine(const FileEntry& entry);
