// Fuzz target: the TIFF header reader and the caller's refusals on any file.
#include <cstddef>
#include <cstdint>

#include "core/state.h"
#include "fuzz/fuzz_support.h"
#include "image/imagepass.h"
#include "image/tiffheader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (initState(), true);
  (void)ready;
  if (!fuzzing::inputAsImage(data, size)) return 0;
  currentImage().image = ImageInfo();
  readTiffHeader(currentImage());
  std::string reason;
  checkImageUsable(currentImage(), &reason);
  freeStripTable(currentImage().image);
  return 0;
}
