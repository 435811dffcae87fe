// Opening an image file for a test as the program does: the one opening
// path (image/imagepass.h), after closing whatever the test opened before.
#pragma once

#include <string>

#include "core/state.h"
#include "image/imagepass.h"

// Opens path with the rules given (the menu loop's by default: a
// questionable header is the test's to judge). true: header read, buffers
// allocated, half-pixel sizes set.
inline bool openTestImage(const std::string& path, const ImageOpenRules& rules = {}) {
  closeImageForAnalysis(currentImage());
  app.imageFileName = currentImage().fileName = path;
  return openImageForAnalysis(currentImage(), rules).result == imageReady;
}
