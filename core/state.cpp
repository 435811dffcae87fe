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
  app.image = ImageInfo();
  app.imageOk = false;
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

bool allocateImageBuffers(int* stopCode) {
  releaseImageBuffers();
  // sizes in 64 bits: (width + 10) x 2 bytes cannot overflow for any 32-bit width
  uint64_t values = uint64_t(app.image.width) + lineBufferMargin;
  for (int slot = 1; slot <= 6; ++slot) {
    void* block = heapAllocate(static_cast<std::size_t>(values * sizeof(uint16_t)));
    if (block == nullptr) {
      releaseImageBuffers();
      if (stopCode) *stopCode = 2;
      return false;
    }
    app.lineWindow[slot] = static_cast<uint16_t*>(block);
  }
  // rowBytes gets a little slack so that a reader may work in whole words
  void* row = heapAllocate(static_cast<std::size_t>(app.image.bytesPerRow) + 8);
  if (row == nullptr) {
    releaseImageBuffers();
    if (stopCode) *stopCode = 0;
    return false;
  }
  app.rowBytes = static_cast<uint8_t*>(row);
  app.rowBytesSize = app.image.bytesPerRow;
  return true;
}

void releaseImageBuffers() {
  for (int slot = 1; slot <= 6; ++slot) {
    heapRelease(app.lineWindow[slot]);
    app.lineWindow[slot] = nullptr;
  }
  heapRelease(app.rowBytes);
  app.rowBytes = nullptr;
  app.rowBytesSize = 0;
}
