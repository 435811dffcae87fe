// The output files of a run: the image data summary file, the per-object
// file and the current image's binary TIFF. One record, owned by whoever
// runs the analyses (the interactive shell, filum-batch's run of each image)
// and passed to the dialogs that fill it and the writers that write it.
#pragma once

#include <cstdio>
#include <string>

struct OutputFiles {
  std::string summaryFileName, objectFileName, tiffFileName;
  // the outputs of the interactive program that filum-batch names
  // --csv, --images-csv and --overlay: opened by each analysis ('' none)
  std::string csvFileName, imagesCsvFileName, overlayDir;
  bool summaryFileOpen = false, objectFileOpen = false;
  // the summary lines go into the per-object file (both names are one file)
  bool sharedOutputFile = false;
  bool tiffOutput = false, tiffFileCreated = false;
  std::FILE* summaryFile = nullptr;  // text files, CR LF lines
  std::FILE* objectFile = nullptr;
  std::FILE* tiffFile = nullptr;     // binary TIFF output
  // the text files' names when the analysis dialog was last accepted: a
  // name that differs from them has not had its header line yet
  std::string headedSummaryName, headedObjectName;
};
