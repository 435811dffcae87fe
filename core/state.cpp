#include "core/state.h"

#include <cstdio>

#include "platform/os/system.h"

AppState app;

// Correction factors of the boundary steps as the measures were calibrated:
// a segment one pixel across and k pixels long is overestimated by the
// digitisation by this factor. Index 0 is unused.
static constexpr std::array<double, 13> stepCorrectionTable = {
    0.0,           1.008941393882, 1.00595333963,  1.001183080117, 1.000359468855,
    1.000143059064, 1.000067707825, 1.000036095103, 1.000020978207, 1.000013017193,
    1.000008502558, 1.000005787867, 1.00000407604,
};

void initState() {
  app.settings = Settings();
  for (int k = 1; k <= 12; ++k) app.stepCorrection[k] = 1.0 / stepCorrectionTable[k];
  app.image = AppState::TrackedImage();
  app.imageFileName.clear();
  app.graphicsActive = false;
  app.programDir = programDirectory();
}

std::string currentImageName() {
  if (app.fileIndex >= 1 && app.fileIndex <= app.fileList.size() && !app.fileList[app.fileIndex - 1].name.empty())
    return app.fileList[app.fileIndex - 1].name;
  std::size_t slash = app.imageFileName.rfind('/');
  return slash == std::string::npos ? app.imageFileName : app.imageFileName.substr(slash + 1);
}
