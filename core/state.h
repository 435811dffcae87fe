// The program-wide state.
//
// One static record, `app`, holds for the whole run what several layers
// share: the user's settings (the part that persists in the settings file,
// as the interactive program edits them), the current image's path, the
// file list of a batch, the state of the analysis that the shell and the
// batch tool hand to each other, and the notice seam. One image's own
// state (its description, scale, settings in force, reader and buffers) is
// its image pass's (image/imagepass.h). The output files are not here:
// they belong to whoever runs the analyses (files/outputfiles.h).
//
// The other program-wide objects belong to the module that declares them in
// its header: the console grid (platform/console/console.h), the dialog engine's
// value stores and field checks (ui/dialog.h), the menus and dialogs held as
// data (ui/menu.h, app/preferences.h, binary/binarydialog.h), the graphics
// hook (ui/windows.h) and the menu loop's actions and state (app/program.h).
// State that only one module uses is that module's own, out of sight in its
// .cpp file (the window stack's top and count).
//
// Widths follow the settings file and the TIFF fields, widened where a
// narrow field would silently wrap on large images (image sizes, pixel
// totals, boundary vertices).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/imageinfo.h"
#include "core/notices.h"
#include "core/settingsrecord.h"

// ---- limits -------------------------------------------------------------

constexpr int maxFileEntries = 1024;        // entries of one file list

// ---- the file list of a choice or a batch --------------------------------

// FileEntry attributes: the directory bit as the directory search gives it,
// and the browser's "selected" mark
constexpr uint8_t attrDirectory = 0x10;
constexpr uint8_t selectMark = 0x80;

struct FileEntry {
  std::string name;  // file name without directory; empty once consumed
  uint64_t size = 0;       // bytes; 0 for a directory
  int64_t mtime = 0;       // last modification, seconds since 1970
  uint8_t attributes = 0;  // attrDirectory, selectMark
};

// ---- the program-wide record -----------------------------------------------

struct AppState {
  Settings settings;

  // the current image's path; the image itself is its image pass's
  // (image/imagepass.h: currentImage())
  std::string imageFileName;  // full path of the current image, for the notices' name
  bool imageLoaded = false;  // File found an image; cleared when it is done with

  // What the tracker (measure/) reads here until it takes them as a
  // parameter: the image's sizes and scale, which the driver sets from its
  // pass at the tracker's entry, and the correction factors of the boundary
  // steps, index 1 to 12, held as reciprocals.
  struct TrackedImage {
    uint32_t width = 0, height = 0;
  } image;
  double halfPixelWidth = 0.5;
  double halfPixelHeight = 0.5;
  std::array<double, 13> stepCorrection{};

  // file list
  std::vector<FileEntry> fileList;  // up to maxFileEntries
  uint32_t fileCount = 0;
  uint32_t fileIndex = 0;     // 1-based index of the current entry
  std::string fileListDir;    // directory of the listed files, with trailing "/"

  // the run: handed between the shell, the batch tool and the analysis
  bool autoAdvance = false;
  bool analysisAccepted = false;

  // screen
  uint8_t startRow = 1;
  bool graphicsActive = false;
  int8_t displayScale = 0;  // n > 0: every n-th pixel of every n-th row; n <= 0: -n x -n blocks
  uint8_t maxColor = 0;  // highest colour number (255); 0: graphics never started
  uint16_t screenMaxX = 0, screenMaxY = 0;

  // paths
  std::string programDir;      // directory of the program file, with trailing "/"
  std::string settingsPath;    // the settings file read at start ('' when none was found)
  std::string driverPath;      // the display the graphics start-up tries (an X11 display or a Wayland socket)

  // seams
  NoticeHook noticeHook = nullptr;  // nullptr: one line on standard error
  void* noticeHookUser = nullptr;   // handed to noticeHook
};

extern AppState app;

// ---- operations on the state -------------------------------------------------

// Sets the defaults that do not depend on the screen: the settings, the
// reciprocal step corrections, the current image's path, programDir.
void initState();


