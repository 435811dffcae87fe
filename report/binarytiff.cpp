#include "report/binarytiff.h"

#include <cstdio>

#include "image/tiffwriter.h"
#include "platform/os/interrupts.h"
#include "platform/os/system.h"

namespace {

BinaryTiff& tiffOf(void* user) { return *static_cast<BinaryTiff*>(user); }

// Only the file of this analysis goes (the output options refuse a name
// that exists).
void drop(void* user) {
  BinaryTiff& t = tiffOf(user);
  if (!t.writing) return;
  OutputFiles& f = *t.files;
  if (f.tiffFile != nullptr) std::fclose(f.tiffFile);
  f.tiffFile = nullptr;
  removeRegularFile(f.tiffFileName);
  setFileInProgress(nullptr);
  t.writing = false;
}

// The header, then the file reopened for the rows, which are appended after it.
int begin(void* user) {
  BinaryTiff& t = tiffOf(user);
  t.writing = false;
  t.rows = 0;
  OutputFiles& f = *t.files;
  if (!f.tiffOutput) return 0;
  t.writing = true;
  setFileInProgress(f.tiffFileName.c_str());
  const int error = openTiffForRows(f.tiffFileName, &f.tiffFile, t.newFile ? tiffNewFile : tiffReplacing);
  if (error != 0) {
    // nothing was made: a name taken meanwhile stays as it was
    setFileInProgress(nullptr);
    t.writing = false;
  }
  return error;
}

int row(void* user, const uint64_t* bits) {
  BinaryTiff& t = tiffOf(user);
  if (!t.writing) return 0;
  const int error = writeTiffBits(t.files->tiffFile, bits);
  if (error == 0) ++t.rows;
  return error;
}

// A file cut short gets the height of the rows it holds (a file without
// any rows is no image and goes), then it is closed; a file that cannot be
// finished goes.
int finish(void* user, bool cut) {
  BinaryTiff& t = tiffOf(user);
  if (!t.writing) return 0;
  OutputFiles& f = *t.files;
  if (cut && t.rows == 0) {
    drop(user);
    return 0;
  }
  const int error = closeTiffRows(&f.tiffFile, t.rows);
  if (error != 0) {
    drop(user);
    return error;
  }
  setFileInProgress(nullptr);
  t.writing = false;
  return 0;
}

void reported(void* user, const ImageResults&) {
  OutputFiles& f = *tiffOf(user).files;
  if (!f.tiffOutput) return;
  f.tiffFileName.clear();
  f.tiffOutput = false;
  f.tiffFileCreated = false;
}

}  // namespace

ReportWriter binaryTiffWriter(BinaryTiff& tiff) {
  ReportWriter w;
  w.user = &tiff;
  w.imageOpening = begin;
  w.binaryLine = row;
  w.imageEnding = finish;
  w.imageDropped = drop;
  w.imageReported = reported;
  return w;
}
