// The pass outputs' tests share this: a real analysis of a small bitmap
// (written by netpbm) that feeds an overlay picture, a depth profile or
// both, with the default filters or none.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/driver.h"
#include "core/state.h"
#include "image/imagepass.h"
#include "report/overlay.h"
#include "report/profile.h"
#include "report/sink.h"
#include "tests/support/fixtures.h"

// The writers an analysis feeds besides the reports.
struct PassOutputs {
  OverlayPicture* overlay = nullptr;  // nullptr: no picture
  DepthProfile* profile = nullptr;    // nullptr: no profile
};

struct Pass {
  AnalysisOutcome outcome = analysisNotOpened;
  ImageResults results;
};

// Analyses path with the default filters (or none), feeding outputs.
inline Pass analyseWith(const std::string& path, PassOutputs& outputs, bool filters, uint32_t overlayLongSide = 2000,
                        double band = 0, uint8_t operation = opNone) {
  Pass pass;
  app.settings = Settings();
  app.settings.graphicsDuringAnalysis = false;
  app.settings.binaryOperation = operation;
  if (!filters) {
    app.settings.minObjectArea = 0;
    app.settings.minLengthWidthRatio = 0;
  }
  app.settings.upperThreshold = 127;
  app.settings.lowerThreshold = 0;
  app.imageFileName = path;
  app.fileList.assign(1, FileEntry{std::filesystem::path(path).filename().string(), 0, 0});
  app.fileIndex = app.fileCount = 1;
  EXPECT_EQ(imageReady, openImageForAnalysis({.strict = true}).result) << path;
  if (outputs.overlay != nullptr)
    beginOverlay(*outputs.overlay, app.image.width, app.image.height, overlayLongSide, app.image.bitsPerSample,
                 app.image.photometric);
  if (outputs.profile != nullptr) {
    std::string error;
    EXPECT_TRUE(beginProfile(*outputs.profile, app.image.height, app.image.yResolution, app.image.resolutionUnit,
                             app.halfPixelWidth, app.halfPixelHeight, band, &error))
        << error;
  }
  ReportSink sink;
  if (outputs.overlay != nullptr) addReportWriter(sink, overlayWriter(*outputs.overlay));
  if (outputs.profile != nullptr) addReportWriter(sink, profileWriter(*outputs.profile));
  AnalysisHooks hooks;
  hooks.sink = &sink;
  pass.outcome = analyzeImage(&hooks, &pass.results);
  closeImageForAnalysis();
  return pass;
}

class PassOutputsTest : public ::testing::Test {
 protected:
  void SetUp() override { initState(); }
  fixtures::TempDir dir;
  std::string bitmap(const std::string& name, const std::vector<std::string>& rows) {
    std::string path = dir.file(name);
    EXPECT_TRUE(fixtures::writeBitmapTiff(path, rows));
    return path;
  }
};
