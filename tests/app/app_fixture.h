// Shared by the interactive program's tests: the start-up screen on the
// headless console with the program directory (where the settings file is
// read and saved) in a fresh temporary directory.
#pragma once

#include <cstdlib>
#include <deque>
#include <string>

#include "app/program.h"
#include "core/state.h"
#include "image/imagepass.h"
#include "platform/os/system.h"
#include "tests/support/fixtures.h"
#include "tests/ui/screen_fixture.h"
#include "ui/menu.h"
#include "ui/notices.h"

// A fresh directory with a trailing "/", removed when the test program ends
// (a deque never moves its elements, so none is removed early).
inline std::string freshTempDir() {
  static std::deque<fixtures::TempDir> dirs;
  dirs.emplace_back();
  return dirs.back().path.string() + "/";
}

// initState, a temporary program directory and per-user directory, the
// start-up screen and the menu bar, as the program shows them; no hooks.
inline std::string startProgramScreen() {
  releaseImageBuffers(currentImage());
  app = AppState();
  setHeapLimit(0);
  freshScreen();
  initState();
  std::string dir = freshTempDir();
  app.programDir = dir;
  setenv("XDG_CONFIG_HOME", (dir + "xdg").c_str(), 1);
  menuActions = MenuActions();
  installNoticeBoxes();
  initProgram();
  mainMenu.selectedItem = 1;
  drawMenuBar(mainMenu);
  return dir;
}
