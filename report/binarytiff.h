// The binary TIFF of an image as a writer of the report sink: the image's
// binary lines, as the tracker reads them, written to files->tiffFileName
// (image/tiffwriter.h) while files->tiffOutput is set when the image opens.
//
// The header is written before the first row (the writer creates the file);
// from then on an exit or a stop signal in the middle of the image removes
// the file. A file cut short gets the height of the rows it holds; an image
// that is not finished (abandoned, the object stack full, a failure) loses
// its file, since a file that exists only in part, or whose header promises
// rows it lacks, is worse than none. Once the image is reported, the TIFF's
// name is let go: it belongs to that one image.
#pragma once

#include <cstdint>

#include "files/outputfiles.h"
#include "report/sink.h"

struct BinaryTiff {
  OutputFiles* files = nullptr;
  bool newFile = false;  // the file must not exist yet (filum-batch's): made with O_EXCL, never through a link
  bool writing = false;  // this image's file has been begun
  uint32_t rows = 0;     // rows written
};

ReportWriter binaryTiffWriter(BinaryTiff& tiff);
