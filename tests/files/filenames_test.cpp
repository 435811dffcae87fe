// File names: path expansion and wildcard matching, and the pattern check
// with notice 4. The output file check is tested with the Output Options
// dialog it serves (tests/analysis/outputoptions_test.cpp).
#include <cstdlib>
#include <string>
#include <vector>

#include "files/filenames.h"
#include "tests/files/files_fixture.h"
#include "ui/dialog.h"
#include "ui/windows.h"

using filesfix::InTempDir;

// ---- paths -----------------------------------------------------------------------

TEST(Paths, ExpandSplitMatch) {
  struct Expand {
    const char* path;
    const char* base;
    const char* expected;
  };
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

  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ("/home/someone/scans/*.tif", expandPath("~/scans/*.tif", "/elsewhere/"));
  EXPECT_EQ("/home/someone", expandPath("~", "/elsewhere/"));
  EXPECT_EQ("/home/someone/", expandPath("~/", "/elsewhere/"));
  EXPECT_EQ("/elsewhere/~x", expandPath("~x", "/elsewhere/"));  // only "~" and "~/" mean home

  std::string dir, name, ext;
  splitPath("/a.b/root.scan.TIF", &dir, &name, &ext);
  EXPECT_EQ("/a.b/", dir);
  EXPECT_EQ("root.scan", name);
  EXPECT_EQ(".TIF", ext);
  splitPath("/scans/", &dir, &name, &ext);
  EXPECT_EQ("/scans/", dir);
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

// ---- normalisePattern -----------------------------------------------------------------

TEST(NormalisePattern, CompletesAndChecks) {
  InTempDir t;
  t.file("a.TIF");
  t.file("b.tif");
  t.file("SCAN");
  t.file("scan.dat");
  t.directory("sub");
  t.file("sub/x.tif");
  t.directory("empty.d");
  setenv("HOME", (t.root + "sub").c_str(), 1);
  struct Case {
    std::string typed;
    std::string expected;
    bool found;
  };
  const std::vector<Case> cases = {
      {"*.tif", t.root + "*.tif", true},
      {"*.TIF", t.root + "*.TIF", true},
      {"sub", t.root + "sub/*.*", true},  // a directory named without "/"
      {"sub/", t.root + "sub/*.*", true},
      {"SCAN", t.root + "SCAN.*", true},  // a bare name: the current directory, any extension
      {"sub/../*.tif", t.root + "*.tif", true},
      {"~/*.tif", t.root + "sub/*.tif", true},
      {t.root + "b.tif", t.root + "b.tif", true},
      {"*.png", t.root + "*.png", false},
      {"empty.d", t.root + "empty.d/*.*", false},  // a directory holds no file, only itself
      {"missing/*.tif", t.root + "missing/*.tif", false},
      {"sub/x.tif/y", t.root + "sub/x.tif/y.*", false},
  };
  for (const Case& c : cases) {
    filesfix::notices.clear();
    app.fileListDir = "/before/";
    std::string pattern = c.typed;
    EXPECT_EQ(c.found, normalisePattern(pattern)) << c.typed;
    EXPECT_EQ(c.expected, pattern) << c.typed;
    // notice 4 for no match, and it empties the file list's directory
    EXPECT_EQ(c.found ? 0u : 1u, filesfix::notices.size()) << c.typed;
    if (!c.found) {
      EXPECT_EQ(noticeInvalidPath, filesfix::notices[0]);
    }
    EXPECT_EQ(c.found ? "/before/" : "", app.fileListDir) << c.typed;
  }
}
