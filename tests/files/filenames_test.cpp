// File names: the pattern check with notice 4. The output file check is tested with the Output Options
// dialog it serves (tests/analysis/outputoptions_test.cpp).
#include <cstdlib>
#include <string>
#include <vector>

#include "files/filenames.h"
#include "tests/files/files_fixture.h"
#include "ui/dialog.h"
#include "ui/windows.h"

using filesfix::InTempDir;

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
    // notice 10 for no match, 4 for a folder that cannot be read; either
    // empties the file list's directory
    EXPECT_EQ(c.found ? 0u : 1u, filesfix::notices.size()) << c.typed;
    if (!c.found) {
      const bool unreadable = c.typed.rfind("missing/", 0) == 0 || c.typed.rfind("sub/x.tif/", 0) == 0;
      EXPECT_EQ(unreadable ? noticeInvalidPath : noticeNoMatch, filesfix::notices[0]) << c.typed;
    }
    EXPECT_EQ(c.found ? "/before/" : "", app.fileListDir) << c.typed;
  }
}
