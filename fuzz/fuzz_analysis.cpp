// Fuzz target: one whole analysis of any file, with each binary operation,
// the per-object and summary lines and the binary TIFF written (to the null
// device and a scratch file), as filum-batch runs it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/driver.h"
#include "analysis/imagepass.h"
#include "core/state.h"
#include "fuzz/fuzz_support.h"

namespace {

void noSummary(const std::vector<std::string>&, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::FILE* sink = nullptr;
  if (sink == nullptr) {
    initState();
    sink = std::fopen("/dev/null", "wb");
  }
  if (!fuzzing::inputAsImage(data, size) || sink == nullptr) return 0;
  const std::string tiffPath = app.imageFileName + "-binary.tif";
  for (uint8_t operation = opNone; operation <= opClosing; ++operation) {
    app.image = ImageInfo();
    app.settings.binaryOperation = operation;
    app.settings.testCoefficient = uint8_t(1 + (size + operation) % 8);
    app.settings.lowerThreshold = 0;
    app.settings.upperThreshold = 140;
    ImageOpenRules rules;
    rules.strict = true;
    if (openImageForAnalysis(rules).result == imageReady) {
      if (app.image.bitsPerSample == 4) app.settings.upperThreshold = 10;
      app.summaryFileOpen = app.objectFileOpen = true;
      app.summaryFile = app.objectFile = sink;
      app.tiffFileName = tiffPath;
      app.tiffOutput = operation == opClosing;
      AnalysisHooks hooks;
      hooks.showSummary = noSummary;
      analyzeImage(&hooks);
      app.summaryFileOpen = app.objectFileOpen = app.tiffOutput = false;
      app.summaryFile = app.objectFile = nullptr;
      std::remove(tiffPath.c_str());
    }
    closeImageForAnalysis();
  }
  return 0;
}
