// The settings file "config.vok": five CR LF lines holding Settings.
//
//   line 1  eight raw bytes: forceInspection, invertImage,
//           graphicsDuringAnalysis, positionColumns, slopeColumns (0 or 1),
//           binaryOperation (1-5), testCoefficient (1-8), pauseBetweenImages
//   line 2  minObjectArea, %10.5f
//   line 3  minLengthWidthRatio, %10.5f
//   line 4  upperThreshold, at least 3 digits, right-aligned
//   line 5  lowerThreshold, the same
//
// It lives beside the program file; where that directory cannot be
// written (an installed program) it lives in $XDG_CONFIG_HOME/filum/.
#pragma once

#include <string>

#include "core/state.h"

// The settings file's path for reading: beside the program when a file is
// there, else the per-user one when that exists, else '' (none found).
std::string findSettingsFile();

// The path a save writes: beside the program when that directory can be
// written, else the per-user file (its directory is created).
std::string settingsSavePath();

// Both thresholds at this value: none chosen yet (each image then gets its
// own by Otsu's method, in both programs).
constexpr uint16_t unchosenThreshold = 500;

// Reads the settings from path into app.settings; a missing or unreadable
// file leaves everything as it is. Never reports anything.
// true when the file held both thresholds (not the fallbacks of missing
// lines, nor both at unchosenThreshold).
bool loadSettingsFrom(const std::string& path);

// Looks for the settings file, reads it and records its path in
// app.settingsPath ('' when none was found).
bool loadSettings();  // as loadSettingsFrom; false when none was found

// The five lines of the file for the given settings, CR LF ended.
std::string settingsFileText(const Settings& settings);

// Writes the settings in force. The file is replaced atomically; a failed
// save stops the program with "Runtime error " and the error number. The
// second file (below) is written beside it.
void saveSettings();

// ---- the second file: what config.vok cannot hold -------------------------------
//
// "filum.conf", beside the settings file (or where it would be saved):
// key = value lines, read by both programs; blank lines and lines starting
// with "#" are skipped, and so are unknown keys and values that do not
// read (the setting keeps its default).
//
//   traits = on                         the root traits (off)
//   diameter-classes = 0.25mm,0.5mm     the classes' edges, as --diameter-classes
//   max-diameter = 5mm                  the largest diameter resolved ('' the default)
//   prune = 0                           terminal branches up to this many pixels go
//                                       (0: the default, up to the radius at their
//                                       branch point and 2 pixels)
struct MoreSettings {
  bool traits = false;
  std::string diameterClasses = "0.25mm,0.5mm,1mm,2mm";
  std::string maxDiameter;  // '' = 5 mm, or 128 pixels for an image without resolution
  unsigned prune = 0;
};
extern MoreSettings moreSettings;

// The second file beside a settings file's path.
std::string moreSettingsPathBeside(const std::string& settingsPath);

// Reads path into moreSettings (a missing file leaves them as they are).
// true when the file was read.
bool loadMoreSettingsFrom(const std::string& path);

// The file's lines for the given settings, LF ended.
std::string moreSettingsText(const MoreSettings& settings);
