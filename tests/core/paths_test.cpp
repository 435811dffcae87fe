// The path helpers: expansion (".", "..", "~"), splitting, wildcard
// matching, and the base name, directory and stem of an image's path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/paths.h"

// Checks the path helpers on strings alone; no file or folder named here is created. expandPath
// makes a path absolute against a base, splitPath cuts it into folder, name and extension, and
// matchesPattern compares a name with a wildcard pattern. baseName, directoryOf and imageStem take
// single parts of a path as given, without expanding it.
TEST(Paths, ExpandSplitMatch) {
  struct Expand {
    const char* path;
    const char* base;
    const char* expected;
  };
  // The base works with or without its final slash. In "a/../b/./c.tif" the ".." removes a and the
  // "." vanishes, leaving /scans/b/c.tif; a ".." at the root stays at the root.
  const std::vector<Expand> expands = {
      {"*.tif", "/scans/", "/scans/*.tif"},
      {"a/../b/./c.tif", "/scans", "/scans/b/c.tif"},
      {"../..", "/scans/", "/"},
      {"sub/", "/scans/", "/scans/sub/"},
      {"sub/..", "/scans/", "/scans/"},
      {"/Abs//Path/x.TIF", "/scans/", "/Abs/Path/x.TIF"},  // the case typed is kept
      {"/..", "", "/"},
  };
  for (const Expand& e : expands) EXPECT_EQ(e.expected, expandPath(e.path, e.base)) << e.path;

  // The "~" results depend on HOME, so it is fixed here, replacing any value already set.
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ("/home/someone/scans/*.tif", expandPath("~/scans/*.tif", "/elsewhere/"));
  EXPECT_EQ("/home/someone", expandPath("~", "/elsewhere/"));
  EXPECT_EQ("/home/someone/", expandPath("~/", "/elsewhere/"));
  EXPECT_EQ("/elsewhere/~x", expandPath("~x", "/elsewhere/"));  // only "~" and "~/" mean home

  std::string dir, name, ext;
  // The dot in the folder a.b must not count, and just the last dot of the name starts the
  // extension.
  splitPath("/a.b/root.scan.TIF", &dir, &name, &ext);
  EXPECT_EQ("/a.b/", dir);
  EXPECT_EQ("root.scan", name);
  EXPECT_EQ(".TIF", ext);
  splitPath("/scans/", &dir, &name, &ext);
  EXPECT_EQ("/scans/", dir);
  // The strings still held "root.scan" and ".TIF", so this also shows that empty parts are
  // overwritten.
  EXPECT_EQ("", name + ext);

  struct Match {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const std::vector<Match> matches = {
      {"*.tif", "a.TIF", true},      {"*.tif", "b.tif", true},        {"*.tif", "a.tiff", false},
      {"*.tif", "a.b.tif", true},    {"*.tif", "tif", false},         {"SCAN.*", "SCAN", true},
      {"SCAN.*", "scan.dat", true},  {"SCAN.*", "SCANS.dat", false},  {"*.*", "README", true},
      {"r??t.*", "root.tif", true},  {"r??t.*", "rot.tif", false},    {"x.", "x", true},
      {"x.", "x.y", false},          {"*a*b*.t?f", "xaybz.TIF", true}, {"*a*b*.t?f", "xbya.tif", false},
  };
  for (const Match& m : matches) EXPECT_EQ(m.matches, matchesPattern(m.pattern, m.name)) << m.pattern << " " << m.name;
}

TEST(Paths, BaseDirectoryAndStem) {
  struct Case {
    const char* path;
    const char* base;
    const char* directory;
    const char* stem;
  };
  // The directory keeps its final slash and is empty when there is none, so directory plus base
  // gives the path back.
  const std::vector<Case> cases = {
      {"plots/A/scan1.tif", "scan1.tif", "plots/A/", "scan1"},
      {"/scans/root.scan.TIF", "root.scan.TIF", "/scans/", "root.scan"},
      {"scan", "scan", "", "scan"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.base, baseName(c.path)) << c.path;
    EXPECT_EQ(c.directory, directoryOf(c.path)) << c.path;
    EXPECT_EQ(c.stem, imageStem(c.path)) << c.path;
  }
}
