// The outputs of a filum-batch run, before any file is made.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/options.h"

// No two outputs name one file (but for the summary written into the
// per-object file, and the null device), however the names are spelt and
// through links, the files made for each image included (none is another
// output's file, and none of their directories is), none is one of the
// images, "-"
// (standard output) is taken once and not by a part, and an existing output
// that is appended to begins with that output's header line; a file that
// does not (a scan, when the shell gave `--summary *.tif` the first image)
// is left untouched. false: a usage error in *error.
bool checkOutputNames(const BatchOptions& options, std::string* error);

// Thresholds given on the command line are grey values of each image's
// scale: one beyond an image's (300 on an 8-bit scan, 140 on a 4-bit one)
// would silently become that depth's default, so it is a usage error,
// found from the headers. The headers are read quietly: the caller sets its
// libtiff message hook afterwards. false: *error says which image.
bool checkGivenThresholds(const BatchOptions& options, std::string* error);

// The names of the files made for each image: its stem, or, for images of
// one stem in different directories, the path without its extension with
// "_" for "/" (plots/A/scan1.tif and plots/B/scan1.tif: plots_A_scan1 and
// plots_B_scan1), so that no image's picture or binary TIFF is lost.
std::vector<std::string> fileStems(const std::vector<std::string>& images);

// The files of a per-image output (--tiff, --skeleton, --overlay) for each
// image: PATH itself for one image when the output may be one file and
// PATH is no directory, else PATH/STEM + suffix; none when PATH is ''.
bool intoDirectory(const std::string& path, bool mayBeFile, std::size_t images);
std::vector<std::string> perImageNames(const std::string& path, const char* suffix, bool mayBeFile,
                                       const std::vector<std::string>& images);

// "-" names standard output for the CSV outputs (--csv, --profile,
// --images-csv); it then carries that output alone, without the screen
// summaries.
constexpr const char* standardOutputName = "-";
bool outputOnStandardOutput(const BatchOptions& options);

// The per-object CSV file's header line for the run: the thresholds'
// columns with --threshold otsu, the root traits' with --traits.
std::string csvHeaderFor(const BatchOptions& options);

// Opens an output text file for appending ("-": standard output). *isNew:
// it did not exist or was empty, so it gets a header line. Runs appending
// to one file at once decide that one at a time, so that the file gets one
// header: the file comes locked (flock), and once the header of a new file
// is written (or none is), endHeader flushes it and lets the lock go.
// nullptr: *error says why.
std::FILE* openOutput(const std::string& name, bool* isNew, std::string* error);
void endHeader(std::FILE* file, const std::string& what);

// The digest of `bytes` bytes from offset `from` of the output file name
// as it was written and flushed, read back ('' when it cannot be).
std::string writtenDigest(const std::string& name, uint64_t from, uint64_t bytes);
