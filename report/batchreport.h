// The batch report (filum-batch --report DIR): one HTML page of a run that
// opens from the disk in any browser, DIR/index.html, with the small files
// beside it: a thumbnail of each image's overlay in DIR/t/ and the data the
// page is made from, DIR/report.jsonl.
//
// The data file is a head line (the run: version, command line, settings,
// class edges), one line per image as it finishes (its manifest line and
// what the report adds: the thumbnail, the largest object, the untraced
// objects, the depth profile's bands) and an end line with the time taken.
// The page is made from these lines alone, so that a run with one job,
// with several, and the merge of its parts' reports give the same bytes
// but for the time taken (the element of id "time-taken"). While the run
// goes on the page is remade (at most once a second) and says that it is
// incomplete; a run stopped by a signal leaves it so.
//
// The page fetches nothing: a Content-Security-Policy allows only its own
// inline style and script and the local thumbnails.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "report/manifest.h"
#include "report/sink.h"

// What the report keeps of an image beyond its manifest line.
struct ReportImageFacts {
  std::string thumbnail;        // relative to the report's directory; '' none
  uint32_t thumbWidth = 0, thumbHeight = 0;
  std::string overlay;          // the overlay picture's absolute path; '' none
  int64_t largestObject = 0;    // pixels of the largest object, accepted or ignored
  uint32_t untraced = 0;        // objects the traits could not follow (thicker than resolved)
  double bandHeight = 0;        // the depth profile's bands (none: no profile)
  std::vector<double> bandLength;
};

// Follows the objects of an image's pass for its facts (the largest object).
ReportWriter reportFactsWriter(ReportImageFacts& facts);

// The thumbnail's file name in the report's directory: from the image's
// path as given, so that parts of a run name it as the whole run does.
std::string reportThumbnailName(const std::string& imagePath);

// ---- the data file's lines ------------------------------------------------------

struct ReportRunFacts {
  ManifestRun run;
  std::vector<std::string> classEdges;  // as given ("0.25mm"); empty: no traits
  bool profile = false;                 // the depth profile was asked for
  std::size_t images = 0;               // images of the run (of the part, for a part)
  unsigned partIndex = 0, partCount = 0;
};

std::string reportHeadLine(const ReportRunFacts& facts);
std::string reportImageLine(const std::string& manifestLine, const ReportImageFacts& facts);
std::string reportEndLine(double seconds);

// ---- the page ---------------------------------------------------------------------

// The page of a head line and image lines (a complete run when complete;
// seconds the time taken) in the directory reportDir (absolute, with its
// trailing '/'), which the links to the overlays start from.
std::string reportPage(const std::string& headLine, const std::vector<std::string>& imageLines, bool complete,
                       double seconds, const std::string& reportDir);

// A directory as an absolute path with its trailing '/'.
std::string absoluteDirectory(const std::string& dir);

// The flags of one image line with their reasons, as the page shows them.
struct ReportFlag {
  std::string code;    // "failed", "no-object", "crowded", ...
  std::string reason;
};
std::vector<ReportFlag> reportFlags(const std::string& headLine, const std::string& imageLine);

// ---- the report's files ----------------------------------------------------------------

struct BatchReport {
  std::string dir;          // with its trailing '/'
  std::string absolute;     // the same, absolute
  std::FILE* data = nullptr;
  std::string headLine;
  std::vector<std::string> imageLines;
  std::size_t expected = 0;
  double lastPage = -1;     // when the page was last made (seconds of the run), -1 never
  bool failed = false;      // a file could not be written (said on standard error)
};

// Makes DIR (which must not exist, or be an empty directory) with its
// thumbnail directory, the data file's head and a first page. false:
// *error says why.
bool openBatchReport(BatchReport& report, const std::string& dir, const ReportRunFacts& facts, std::string* error);

// An image's line, in the order of the images; the page is remade when a
// second has passed since the last (now: seconds of the run).
void addReportImage(BatchReport& report, const std::string& imageLine, double now);

// The end line and the last page. false: a file could not be written.
bool closeBatchReport(BatchReport& report, double seconds);

// Reads a report's data file: its head, image lines and, when it has one,
// its end's seconds. false: no report's data (*error says why).
bool readReportData(const std::string& dir, std::string* headLine, std::vector<std::string>* imageLines,
                    bool* complete, double* seconds, std::string* error);

// The head line's run digest and part (0 of 0 for a whole run), and the
// number of images it announces. false: not a head line.
bool readReportHead(const std::string& headLine, std::string* run, unsigned* partIndex, unsigned* partCount,
                    std::size_t* images);

// The head line of the whole run that parts' heads belong to.
std::string wholeRunHead(const std::string& partHead, std::size_t images);

// Writes DIR/report.jsonl and DIR/index.html of a merged run (DIR and its
// thumbnail directory exist). false: *error says why.
bool writeReportFiles(const std::string& dir, const std::string& headLine, const std::vector<std::string>& imageLines,
                      double seconds, std::string* error);

// Writes text to path through a temporary file beside it, renamed over it:
// the file is always whole. false: *error names the file and the reason.
bool replaceFile(const std::string& path, const std::string& text, std::string* error);
