// Names of output files compared by what they resolve to, however they are
// spelt and whether or not they exist yet, and new files that are never
// one that exists nor made through a link.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/os/system.h"
#include "platform/os/workers.h"
#include "tests/support/fixtures.h"

// Both tests work in a temporary directory whose files and links are made first, some links
// pointing nowhere. One runs a table of name pairs through namesOneFile and resolvedPath; the
// other tries createNewFile on taken names, then on a free one.
TEST(OutputNames, OneFileHoweverSpeltAndBeforeItExists) {
  fixtures::TempDir dir;
  const std::string d = dir.path.string() + "/";
  std::filesystem::create_directory(d + "sub");
  fixtures::writeFile(d + "a", "x");
  std::filesystem::create_symlink("a", d + "to-a");
  std::filesystem::create_symlink("later", d + "to-later");  // to nowhere yet
  std::filesystem::create_symlink("sub", d + "to-sub");
  struct Case {
    const char* first;
    const char* second;
    bool one;
  };
  const Case cases[] = {
      {"a", "./a", true},
      {"a", "sub/../a", true},
      {"a", "to-a", true},
      {"later", "to-later", true},
      {"later", "./missing/../later", true},
      {"new/x", "./new//x", true},
      {"sub/x", "to-sub/x", true},
      {"sub", "sub/", true},
      {"a", "b", false},
      {"new/x", "x", false},
      {"sub/a", "a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " " + c.second);
    EXPECT_EQ(namesOneFile(d + c.first, d + c.second), c.one);
    // The two functions must agree. "later" and "to-later" have to resolve to equal paths although
    // no such file exists.
    EXPECT_EQ(resolvedPath(d + c.first) == resolvedPath(d + c.second), c.one);
  }
}

TEST(OutputNames, ANewFileIsNeverOneThatExists) {
  fixtures::TempDir dir;
  const std::string d = dir.path.string() + "/";
  fixtures::writeFile(d + "taken", "keep");
  std::filesystem::create_symlink("elsewhere", d + "link");
  // The link counts as a taken name, while fileExists follows it to the missing "elsewhere" and
  // says no.
  EXPECT_TRUE(nameTaken(d + "link"));
  EXPECT_FALSE(fileExists(d + "link"));
  for (const char* name : {"taken", "link"}) {
    int error = 0;
    EXPECT_EQ(createNewFile(d + name, &error), nullptr) << name;
    EXPECT_EQ(error, EEXIST) << name;
  }
  // A refused creation must leave the old contents alone, so the file may not be truncated first.
  EXPECT_EQ(fixtures::readFile(d + "taken"), "keep");
  // Opening "link" in a way that follows links would have created this file.
  EXPECT_FALSE(std::filesystem::exists(d + "elsewhere"));
  int error = 0;
  std::FILE* made = createNewFile(d + "new", &error);
  ASSERT_NE(made, nullptr);
  std::fclose(made);
  EXPECT_TRUE(std::filesystem::exists(d + "new"));
}
