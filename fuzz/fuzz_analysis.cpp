// Fuzz target: one whole analysis of any file, with each binary operation,
// the per-object and summary lines and the binary TIFF written (to the null
// device and a scratch file), as filum-batch runs it, and the root traits
// measured without an operation.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/driver.h"
#include "image/imagepass.h"
#include "core/state.h"
#include "report/binarytiff.h"
#include "report/textreports.h"
#include "report/traitsreport.h"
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
  // colour (RGB, colour palettes, JPEG's YCbCr) is read by one channel or
  // another, or refused, as the input's size chooses
  app.colorChannel = ColorChannel(size % 5);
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
      OutputFiles files;
      files.summaryFileOpen = files.objectFileOpen = true;
      files.summaryFile = files.objectFile = sink;
      files.tiffFileName = tiffPath;
      files.tiffOutput = operation == opClosing;
      TextReports text;
      text.files = &files;
      text.show = noSummary;
      BinaryTiff tiff;
      tiff.files = &files;
      ReportSink reports;
      addReportWriter(reports, binaryTiffWriter(tiff));
      addReportWriter(reports, textReportWriter(text));
      // the root traits on the image as it is, pruned a little
      TraitsReport traits;
      TraitSettings settings;
      settings.edges = {2, 6};
      settings.largestDiameter = 24;
      settings.prune = 3;
      if (operation == opNone && beginTraitsReport(traits, settings, app.image.width))
        addReportWriter(reports, traitsWriter(traits));
      AnalysisHooks hooks;
      hooks.sink = &reports;
      analyzeImage(&hooks);
      std::remove(tiffPath.c_str());
    }
    closeImageForAnalysis();
  }
  return 0;
}
