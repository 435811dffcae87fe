// filum-batch --merge: the output files of runs over consecutive parts of a
// list become the file of one run over the whole list. A text output (the
// summary, per-object, CSV and profile files) is its header line and then
// the lines of each image in order, so the merge keeps the header once and
// joins the rest; a manifest is merged by its images (analysis/manifest).
// Every part must be complete and of the same kind and settings, and the
// merged file is new: nothing is overwritten, and a failed merge leaves no
// file behind.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "analysis/manifest.h"
#include "analysis/profile.h"
#include "analysis/reports.h"
#include "cli/cli.h"
#include "platform/system.h"

namespace {

bool readWhole(const std::string& path, std::string* text, std::string* error) {
  if (isDirectory(path)) {
    *error = path + " is a directory";
    return false;
  }
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = "cannot read " + path + ": " + std::strerror(errno ? errno : EIO);
    return false;
  }
  text->clear();
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) *error = "cannot read " + path;
  return !failed;
}

// The header lines filum-batch writes at the top of a new text output.
bool knownHeader(const std::string& line) {
  if (line == summaryHeaderLine() + "\r\n" || line == csvHeaderLine() || line == profileHeaderLine() + "\r\n")
    return true;
  for (bool position : {false, true})
    for (bool slope : {false, true})
      if (line == objectHeaderLine(position, slope) + "\r\n") return true;
  return false;
}

// The parts of text outputs joined under their one header line.
bool mergeText(const std::vector<std::string>& texts, const std::vector<std::string>& names, std::string* merged,
               std::string* error) {
  std::string header;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string& text = texts[i];
    const std::size_t end = text.find('\n');
    const std::string first = end == std::string::npos ? text : text.substr(0, end + 1);
    if (!knownHeader(first)) {
      *error = names[i] + " does not start with a header line of filum-batch (a file appended to has none)";
      return false;
    }
    if (i == 0) {
      header = first;
      *merged = first;
    } else if (first != header) {
      *error = names[i] + " has another header than " + names[0] + ": not parts of one run";
      return false;
    }
    if (text.back() != '\n') {
      *error = names[i] + " ends in the middle of a line: the run that wrote it did not finish";
      return false;
    }
    merged->append(text, first.size(), std::string::npos);
  }
  return true;
}

}  // namespace

int runMerge(const std::vector<std::string>& args) {
  if (args.size() < 2) {
    std::fprintf(stderr, "filum-batch: --merge needs the merged file and at least one part: --merge OUT PART...\n");
    return 2;
  }
  const std::string& output = args[0];
  const std::vector<std::string> names(args.begin() + 1, args.end());
  std::vector<std::string> texts(names.size());
  std::string error;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!readWhole(names[i], &texts[i], &error)) {
      std::fprintf(stderr, "filum-batch: --merge: %s\n", error.c_str());
      return 1;
    }
    if (texts[i].empty()) {
      std::fprintf(stderr, "filum-batch: --merge: %s is empty: no output of filum-batch\n", names[i].c_str());
      return 1;
    }
  }
  std::string merged;
  bool ok;
  if (texts[0][0] == '{') {
    ok = mergeManifests(texts, &merged, &error);
    // name the parts, not their indices
    for (std::size_t i = names.size(); ok == false && i-- > 0;) {
      const std::string index = "manifest " + std::to_string(i);
      const std::size_t at = error.find(index);
      if (at != std::string::npos && (error.size() == at + index.size() || error[at + index.size()] == ' '))
        error.replace(at, index.size(), names[i]);
    }
  } else {
    ok = mergeText(texts, names, &merged, &error);
  }
  if (!ok) {
    std::fprintf(stderr, "filum-batch: --merge: %s\n", error.c_str());
    return 1;
  }
  if (fileExists(output)) {
    std::fprintf(stderr, "filum-batch: --merge: %s exists already; not overwritten\n", output.c_str());
    return 1;
  }
  const int failure = replaceFileAtomically(output, merged);
  if (failure != 0) {
    std::fprintf(stderr, "filum-batch: --merge: cannot write %s: %s\n", output.c_str(), std::strerror(failure));
    return 1;
  }
  return 0;
}
