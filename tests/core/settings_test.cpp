// The settings file: its exact bytes, the failure values of each line, the
// location rules and the atomic save.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/state.h"
#include "platform/os/system.h"
#include "tests/support/fixtures.h"

namespace {

using fixtures::readFile;
using fixtures::writeFile;

// A fresh directory's path with a trailing "/".
std::string slashed(const fixtures::TempDir& dir) { return dir.path.string() + "/"; }

std::string line1(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5, uint8_t b6, uint8_t b7, uint8_t b8) {
  const char bytes[8] = {char(b1), char(b2), char(b3), char(b4), char(b5), char(b6), char(b7), char(b8)};
  return std::string(bytes, 8);
}

Settings loadFrom(const std::string& contents) {
  fixtures::TempDir temp;
  std::string dir = slashed(temp);
  writeFile(dir + "config.vok", contents);
  app.settings = Settings();
  loadSettingsFrom(dir + "config.vok");
  return app.settings;
}

}  // namespace

TEST(Settings, DefaultsWrittenExactly) {
  Settings s;
  EXPECT_EQ(settingsFileText(s), line1(0, 0, 1, 1, 1, 1, 3, 0) + "\r\n   0.01000\r\n   3.00000\r\n500\r\n500\r\n");
}

TEST(Settings, RoundTripKeepsEveryField) {
  Settings s;
  s.forceInspection = true;
  s.pauseBetweenImages = true;
  s.binaryOperation = 5;
  s.testCoefficient = 8;
  s.minObjectArea = 0.25;
  s.minLengthWidthRatio = 12.5;
  s.upperThreshold = 1234;  // more than 3 digits reads back unchanged
  s.lowerThreshold = 7;
  Settings r = loadFrom(settingsFileText(s));
  EXPECT_TRUE(r.forceInspection);
  EXPECT_FALSE(r.invertImage);
  EXPECT_TRUE(r.pauseBetweenImages);
  EXPECT_EQ(r.binaryOperation, 5);
  EXPECT_EQ(r.testCoefficient, 8);
  EXPECT_DOUBLE_EQ(r.minObjectArea, 0.25);
  EXPECT_DOUBLE_EQ(r.minLengthWidthRatio, 12.5);
  EXPECT_EQ(r.upperThreshold, 1234);
  EXPECT_EQ(r.lowerThreshold, 7);
  EXPECT_EQ(settingsFileText(r).substr(0, 8), settingsFileText(s).substr(0, 8));
}

struct LoadCase {
  const char* id;
  std::string contents;
  bool force, invert, graphics;
  int op, coef;
  double area, ratio;
  int upper, lower;
};

TEST(Settings, FailureValuesLineByLine) {
  const LoadCase cases[] = {
      // a first line of 7 bytes keeps the eight flags, the rest is still read
      {.id = "short-line1",
       .contents = std::string("\x01\x01\x00\x01\x01\x02\x02", 7) + "\r\n   0.50000\r\n   2.00000\r\n100\r\n 20\r\n",
       .force = false, .invert = false, .graphics = true, .op = 1, .coef = 3, .area = 0.5, .ratio = 2.0,
       .upper = 100, .lower = 20},
      // op 9 becomes 1, coefficient 0 becomes 1 (not the default 3), a flag of 2 reads as false
      {.id = "bad-bytes", .contents = line1(2, 1, 0, 0, 0, 9, 0, 1) + "\r\n0.1\r\n4\r\n200\r\n50\r\n",
       .force = false, .invert = true, .graphics = false, .op = 1, .coef = 1, .area = 0.1, .ratio = 4.0,
       .upper = 200, .lower = 50},
      // letters in line 4 give 200; an empty line 5 gives 50
      {.id = "bad-thresholds",
       .contents = line1(0, 0, 1, 1, 1, 1, 3, 0) + "\r\n   0.01000\r\n   3.00000\r\nabc\r\n\r\n", .force = false,
       .invert = false, .graphics = true, .op = 1, .coef = 3, .area = 0.01, .ratio = 3.0, .upper = 200, .lower = 50},
      // a file of one line: every missing line takes its failure value
      {.id = "one-line", .contents = line1(1, 0, 1, 1, 1, 2, 4, 0) + "\r\n", .force = true, .invert = false,
       .graphics = true, .op = 2, .coef = 4, .area = 0.01, .ratio = 3.0, .upper = 200, .lower = 50},
      // readers accept LF alone
      {.id = "lf-only", .contents = line1(0, 1, 1, 1, 1, 4, 5, 0) + "\n  0.02000\n  5.00000\n 90\n 30\n",
       .force = false, .invert = true, .graphics = true, .op = 4, .coef = 5, .area = 0.02, .ratio = 5.0,
       .upper = 90, .lower = 30},
      // a number followed by rubbish is not a number
      {.id = "trailing-junk", .contents = line1(0, 0, 1, 1, 1, 1, 3, 0) + "\r\n0.5x\r\n3.0 \r\n12a\r\n-5\r\n",
       .force = false, .invert = false, .graphics = true, .op = 1, .coef = 3, .area = 0.01, .ratio = 3.0,
       .upper = 200, .lower = 50},
      // the numbers of the dialogs' fields only: no "inf", no hexadecimal, no tab before a value
      {.id = "dialog-numbers-only",
       .contents = line1(0, 0, 1, 1, 1, 1, 3, 0) + "\r\ninf\r\n0x10\r\n\t90\r\n+30\r\n", .force = false,
       .invert = false, .graphics = true, .op = 1, .coef = 3, .area = 0.01, .ratio = 3.0, .upper = 200, .lower = 30},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.id);
    Settings s = loadFrom(c.contents);
    EXPECT_EQ(s.forceInspection, c.force);
    EXPECT_EQ(s.invertImage, c.invert);
    EXPECT_EQ(s.graphicsDuringAnalysis, c.graphics);
    EXPECT_EQ(s.binaryOperation, c.op);
    EXPECT_EQ(s.testCoefficient, c.coef);
    EXPECT_DOUBLE_EQ(s.minObjectArea, c.area);
    EXPECT_DOUBLE_EQ(s.minLengthWidthRatio, c.ratio);
    EXPECT_EQ(s.upperThreshold, c.upper);
    EXPECT_EQ(s.lowerThreshold, c.lower);
  }
}

TEST(Settings, MissingFileLeavesDefaultsAndThresholds500) {
  app.settings = Settings();
  loadSettingsFrom("/nonexistent/filum/config.vok");
  Settings d;
  EXPECT_EQ(app.settings.upperThreshold, 500);
  EXPECT_EQ(app.settings.lowerThreshold, 500);
  EXPECT_EQ(settingsFileText(app.settings), settingsFileText(d));
}

TEST(Settings, SaveGoesBesideTheProgramOrToTheUserDirectory) {
  fixtures::TempDir programTemp, configTemp;
  std::string programDir = slashed(programTemp);
  std::string configHome = slashed(configTemp);
  setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
  app.programDir = programDir;
  app.settings = Settings();
  app.settings.invertImage = true;
  saveSettings();
  EXPECT_EQ(app.settingsPath, programDir + "config.vok");
  EXPECT_EQ(readFile(programDir + "config.vok"), settingsFileText(app.settings));
  EXPECT_EQ(findSettingsFile(), programDir + "config.vok");

  // an installed program: its directory cannot be written
  app.programDir = "/nonexistent-filum-program-dir/";
  saveSettings();
  EXPECT_EQ(app.settingsPath, configHome + "filum/config.vok");
  EXPECT_EQ(findSettingsFile(), configHome + "filum/config.vok");
  unsetenv("XDG_CONFIG_HOME");
}

TEST(Settings, FailedSaveStopsWithRuntimeErrorAndKeepsTheOldFile) {
  fixtures::TempDir temp;
  std::string dir = slashed(temp);
  writeFile(dir + "config.vok", "old");
  // a directory in the way of the temporary file's rename target fails the save
  std::string blocked = dir + "blocked/";
  makeDirectories(blocked + "config.vok/");
  app.programDir = blocked;
  EXPECT_EXIT(saveSettings(), ::testing::ExitedWithCode(EISDIR), "Runtime error 21");
  EXPECT_EQ(readFile(dir + "config.vok"), "old");
}

// The second file: key = value lines beside the settings file; comments,
// blank lines, unknown keys and values that do not read are passed over.
TEST(MoreSettings, ReadAndWrittenBesideTheSettingsFile) {
  fixtures::TempDir dir;
  const std::string settings = dir.path.string() + "/config.vok";
  const std::string more = moreSettingsPathBeside(settings);
  EXPECT_EQ(dir.path.string() + "/filum.conf", more);
  fixtures::writeFile(more, "# a comment\n\n traits =  on \r\ndiameter-classes = 0.1mm,1mm\nprune = many\n"
                            "colour = blue\nmax-diameter = 3mm\nno equals sign\n");
  moreSettings = MoreSettings();
  EXPECT_TRUE(loadMoreSettingsFrom(more));
  EXPECT_TRUE(moreSettings.traits);
  EXPECT_EQ("0.1mm,1mm", moreSettings.diameterClasses);
  EXPECT_EQ("3mm", moreSettings.maxDiameter);
  EXPECT_EQ(0u, moreSettings.prune);  // "many" does not read
  // what is written reads back as it was
  MoreSettings written;
  written.traits = true;
  written.prune = 7;
  fixtures::writeFile(more, moreSettingsText(written));
  moreSettings = MoreSettings();
  EXPECT_TRUE(loadMoreSettingsFrom(more));
  EXPECT_EQ(moreSettingsText(written), moreSettingsText(moreSettings));
  // none there: nothing changes
  EXPECT_FALSE(loadMoreSettingsFrom(dir.path.string() + "/none.conf"));
  EXPECT_EQ(7u, moreSettings.prune);
  moreSettings = MoreSettings();
}
