// Shared by the file selection tests: a temporary directory made the current
// one for the test (the previous one comes back afterwards), files with given
// sizes and times in it, and notices recorded instead of shown.
#pragma once

#include <stdlib.h>
#include <utime.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/state.h"
#include "tests/support/fixtures.h"
#include "tests/ui/screen_fixture.h"

namespace filesfix {

inline std::vector<NoticeCode> notices;
inline void recordNotice(NoticeCode code, uint32_t, uint32_t, void*) { notices.push_back(code); }

// The pattern of the temporary directories: a fixed length, so that a
// screen showing a path lines up the same in every run once the six random
// characters are replaced (stableScreen).
constexpr const char* tempPattern = "/tmp/filum-files-XXXXXX";

// A temporary directory as the current directory, with a fresh headless
// screen and no file list; removed with its contents afterwards.
struct InTempDir {
  std::filesystem::path previous = std::filesystem::current_path();
  std::string root;  // the directory with a trailing "/"
  InTempDir() {
    std::string made = tempPattern;
    if (mkdtemp(made.data()) == nullptr) ADD_FAILURE() << "no temporary directory";
    std::filesystem::current_path(made);
    root = made + "/";
    freshScreen();
    notices.clear();
    app.noticeHook = recordNotice;
    app.fileList.clear();
    app.fileCount = app.fileIndex = 0;
    app.fileListDir.clear();
  }
  ~InTempDir() {
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
    std::filesystem::remove_all(root, ignored);
    app.noticeHook = nullptr;
  }
  // A screen dump with this directory's random characters made "XXXXXX".
  std::string stableScreen(std::string dump) const {
    const std::string made = root.substr(0, root.size() - 1);
    for (std::size_t at = dump.find(made); at != std::string::npos; at = dump.find(made, at))
      dump.replace(at, made.size(), tempPattern);
    return dump;
  }
  // A file of size bytes, last changed at time (seconds since 1970; 0 keeps now).
  std::string file(const std::string& name, std::size_t size = 0, int64_t time = 0) const {
    std::string path = root + name;
    fixtures::writeFile(path, std::string(size, 'x'));
    if (time != 0) {
      struct utimbuf times = {time_t(time), time_t(time)};
      utime(path.c_str(), &times);
    }
    return path;
  }
  std::string directory(const std::string& name) const {
    std::filesystem::create_directories(root + name);
    return root + name;
  }
};

}  // namespace filesfix
