// Fuzz target: the header readers on any file, as both programs open an
// image: the TIFF header reader, libtiff's description where it is asked,
// libpng's and libjpeg's headers, and the caller's refusals. Colour is
// described for one channel or another, or none, as the input's size
// chooses.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/state.h"
#include "fuzz/fuzz_support.h"
#include "image/imagepass.h"
#include "image/libtiffreader.h"
#include "image/readerchoice.h"
#include "image/tiffheader.h"

namespace {

void quietLibraries(bool, const std::string&, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (initState(), setLibtiffMessageHook(quietLibraries), true);
  (void)ready;
  if (!fuzzing::inputAsImage(data, size)) return 0;
  currentImage().image = ImageInfo();
  currentImage().colorChannel = ColorChannel(size % 5);
  readImageHeader(currentImage());
  std::string reason;
  checkImageUsable(currentImage(), &reason);
  freeStripTable(currentImage().image);
  return 0;
}
