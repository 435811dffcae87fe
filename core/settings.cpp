/*
 * Reads and writes the settings as two files side by side: one of fixed lines, the first of them
 * eight raw bytes, and one of key = value lines. Loading looks beside the program first and then
 * in the user's directory, and notes the path found in app.settingsPath, from which the second
 * file's place is derived. Values land in the shared app.settings and moreSettings; a number that
 * cannot be read takes a default in the first file but keeps its present value in the second.
 * Saving chooses its place anew and writes both files there.
 */
#include "core/settings.h"

#include <cstdio>

#include "core/numbers.h"
#include "platform/os/system.h"

static const char settingsFileName[] = "config.vok";
static const char moreSettingsFileName[] = "filum.conf";

MoreSettings moreSettings;

// The file beside the program wins over the user's own; '' when neither exists. The file name is
// appended as it is, so both directories must end in "/".
std::string findSettingsFile() {
  std::string beside = app.programDir + settingsFileName;
  if (fileExists(beside)) return beside;
  std::string user = userConfigDirectory() + settingsFileName;
  if (fileExists(user)) return user;
  return std::string();
}

// May differ from the file that was loaded: settings read from the user's directory go beside the
// program once that directory can be written.
std::string settingsSavePath() {
  if (directoryWritable(app.programDir)) return app.programDir + settingsFileName;
  std::string dir = userConfigDirectory();
  makeDirectories(dir);
  return dir + settingsFileName;
}

// Reads one line as the settings reader does: at most 20 characters are
// kept and the rest of a longer line is skipped; the line end (LF, with or
// without a CR before it) is not part of the line. Returns false at the end
// of the file, leaving an empty line.
static bool readSettingsLine(std::FILE* file, std::string& line) {
  line.clear();
  int c = std::fgetc(file);
  if (c == EOF) return false;
  bool cut = false;
  while (c != EOF && c != '\n') {
    // One character more than is kept, so that the CR after a full line of 20 still gets in and is
    // taken off below; a longer line sets cut, and its 21st character goes with the resize.
    if (line.size() < 21) line.push_back(static_cast<char>(c));
    else cut = true;
    c = std::fgetc(file);
  }
  if (!cut && !line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > 20) line.resize(20);
  return true;
}

// A value line: leading blanks are skipped and the whole rest must be the number.
static std::string valueText(const std::string& line) {
  std::size_t start = line.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : line.substr(start);
}

// Blanks after the number make it unreadable; value is then left alone.
static bool parseWord(const std::string& line, uint16_t& value) {
  int64_t v = 0;
  if (!parseWhole(valueText(line), 0, 65535, &v)) return false;
  value = static_cast<uint16_t>(v);
  return true;
}

bool loadSettingsFrom(const std::string& path) {
  // a FIFO or a device would block or never end; the null device is an empty file
  std::FILE* file = isNullDevice(path) ? std::fopen(path.c_str(), "rb") : openRegularFile(path, nullptr);
  if (file == nullptr) return false;
  Settings& s = app.settings;
  std::string line;

  readSettingsLine(file, line);
  // A shorter first line leaves these eight settings as they were. Only a byte of 1 counts as on,
  // and an operation or coefficient out of range becomes 1.
  if (line.size() >= 8) {
    const auto byte = [&](int k) { return static_cast<uint8_t>(line[k - 1]); };
    s.forceInspection = byte(1) == 1;
    s.invertImage = byte(2) == 1;
    s.graphicsDuringAnalysis = byte(3) == 1;
    s.positionColumns = byte(4) == 1;
    s.slopeColumns = byte(5) == 1;
    s.binaryOperation = (byte(6) == 0 || byte(6) > 5) ? 1 : byte(6);
    s.testCoefficient = (byte(7) == 0 || byte(7) > 8) ? 1 : byte(7);
    s.pauseBetweenImages = byte(8) == 1;
  }
  // a missing line reads as empty and takes its failure value
  readSettingsLine(file, line);
  if (!parseReal(valueText(line), &s.minObjectArea)) s.minObjectArea = 0.01;
  readSettingsLine(file, line);
  if (!parseReal(valueText(line), &s.minLengthWidthRatio)) s.minLengthWidthRatio = 3.0;
  readSettingsLine(file, line);
  const bool upperRead = parseWord(line, s.upperThreshold);
  if (!upperRead) s.upperThreshold = 200;
  readSettingsLine(file, line);
  const bool lowerRead = parseWord(line, s.lowerThreshold);
  if (!lowerRead) s.lowerThreshold = 50;
  std::fclose(file);
  // false here speaks of the thresholds alone: the other settings, and the defaults put in above,
  // stay in app.settings either way.
  return upperRead && lowerRead &&
         !(s.upperThreshold == unchosenThreshold && s.lowerThreshold == unchosenThreshold);
}

bool loadSettings() {
  // An empty path means that there is no first file; the second is still looked for then, and
  // whether it was read does not affect the result.
  app.settingsPath = findSettingsFile();
  // the second file is looked for where the first was found, or would be saved
  loadMoreSettingsFrom(moreSettingsPathBeside(app.settingsPath.empty() ? app.programDir + settingsFileName
                                                                       : app.settingsPath));
  return !app.settingsPath.empty() && loadSettingsFrom(app.settingsPath);
}

std::string moreSettingsPathBeside(const std::string& settingsPath) {
  const std::size_t slash = settingsPath.rfind('/');
  return (slash == std::string::npos ? std::string() : settingsPath.substr(0, slash + 1)) + moreSettingsFileName;
}

namespace {

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// An unknown key or a refused value changes nothing, and of two accepted lines with the same key
// the later wins. Only max-diameter may be empty.
void takeMoreSetting(MoreSettings& s, const std::string& key, const std::string& value) {
  int64_t number = 0;
  if (key == "traits" && (value == "on" || value == "off")) s.traits = value == "on";
  else if (key == "diameter-classes" && !value.empty()) s.diameterClasses = value;
  else if (key == "max-diameter") s.maxDiameter = value;
  else if (key == "prune" && parseWhole(value, 0, 1000000, &number)) s.prune = unsigned(number);
}

}  // namespace

bool loadMoreSettingsFrom(const std::string& path) {
  if (!fileExists(path) || isDirectory(path)) return false;
  std::string why;
  std::FILE* file = openRegularFile(path, &why);
  if (file == nullptr) return false;
  std::string line;
  // A last line without a line end is still taken, as EOF is tested only after the line has been
  // used.
  int c = 0;
  // lines of any length; a file is a few short lines
  while (c != EOF) {
    line.clear();
    while ((c = std::fgetc(file)) != EOF && c != '\n') line.push_back(char(c));
    const std::string text = trimmed(line);
    // The first "=" parts key and value, so a value may itself hold one.
    const std::size_t equals = text.find('=');
    if (text.empty() || text[0] == '#' || equals == std::string::npos) continue;
    takeMoreSetting(moreSettings, trimmed(text.substr(0, equals)), trimmed(text.substr(equals + 1)));
  }
  std::fclose(file);
  return true;
}

std::string moreSettingsText(const MoreSettings& s) {
  return "# filum's settings beyond config.vok (key = value)\n"
         "traits = " + std::string(s.traits ? "on" : "off") + "\n"
         "diameter-classes = " + s.diameterClasses + "\n"
         "max-diameter = " + s.maxDiameter + "\n"
         "prune = " + std::to_string(s.prune) + "\n";
}

std::string settingsFileText(const Settings& s) {
  std::string text;
  const uint8_t bytes[8] = {uint8_t(s.forceInspection), uint8_t(s.invertImage), uint8_t(s.graphicsDuringAnalysis),
                            uint8_t(s.positionColumns), uint8_t(s.slopeColumns), s.binaryOperation,
                            s.testCoefficient,           uint8_t(s.pauseBetweenImages)};
  // The length is given because the bytes may be 0, which would end a C string.
  text.append(reinterpret_cast<const char*>(bytes), 8);
  char buffer[64];
  // The numbers are padded with blanks that valueText skips on reading: 0.01 is written as "
  // 0.01000" and 50 as " 50".
  std::snprintf(buffer, sizeof buffer, "\r\n%10.5f\r\n%10.5f\r\n%3u\r\n%3u\r\n", s.minObjectArea,
                s.minLengthWidthRatio, unsigned(s.upperThreshold), unsigned(s.lowerThreshold));
  text += buffer;
  return text;
}

void saveSettings() {
  std::string path = settingsSavePath();
  int error = replaceFileAtomically(path, settingsFileText(app.settings));
  if (error != 0) runtimeError(error, "saving the settings to " + path);
  app.settingsPath = path;
  const std::string more = moreSettingsPathBeside(path);
  error = replaceFileAtomically(more, moreSettingsText(moreSettings));
  if (error != 0) runtimeError(error, "saving the settings to " + more);
}
