// filum-batch --merge OUT PART...: reports (--report DIR) of the parts of a
// run become the report of the whole run: each part whole (its data file
// ends with its end line), of one run (the same digest), part K of N in
// that order; the image lines joined, the thumbnails copied, the page made
// from them as one run makes it. The time taken is the parts' sum. The
// report is made beside OUT and renamed to it: a failed merge leaves
// nothing.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "core/messages.h"
#include "platform/os/system.h"
#include "report/batchreport.h"

namespace {

struct MergedReport {
  std::string head, run;
  std::vector<std::string> lines;
  std::vector<std::string> thumbnails;  // relative to each part's directory
  std::vector<std::size_t> thumbnailPart;
  double seconds = 0;
};

// Reads part k of n into m. false: *error says why.
bool readPart(MergedReport& m, const std::string& dir, std::size_t k, std::size_t n, std::string* error) {
  std::string head;
  std::vector<std::string> lines;
  bool complete = false;
  double seconds = 0;
  if (!readReportData(dir, &head, &lines, &complete, &seconds, error)) return false;
  std::string run;
  unsigned index = 0, count = 0;
  std::size_t images = 0;
  if (!readReportHead(head, &run, &index, &count, &images)) return (*error = dir + ": no report's head", false);
  if (!complete) return (*error = dir + ": the report of a run that did not finish", false);
  if (index == 0) return (*error = dir + ": the report of a whole run, not of a part", false);
  if (index != k + 1 || count != n)
    return (*error = dir + ": part " + std::to_string(index) + "/" + std::to_string(count) + " where part " +
                     std::to_string(k + 1) + "/" + std::to_string(n) + " belongs",
            false);
  if (k > 0 && run != m.run) return (*error = dir + ": the report of another run", false);
  if (lines.size() != images)
    return (*error = dir + ": " + std::to_string(lines.size()) + " images of the " + std::to_string(images) +
                     " its head announces",
            false);
  if (k == 0) {
    m.run = run;
    m.head = head;
  }
  for (const std::string& line : lines) {
    const auto j = nlohmann::json::parse(line, nullptr, false);
    auto textOf = [](const nlohmann::json& o, const char* key) {
      return o.is_object() && o.contains(key) && o[key].is_string() ? o[key].get<std::string>() : std::string();
    };
    const std::string thumb = textOf(j, "thumbnail");
    // the name is copied to: it must be one the report gives, never a path elsewhere
    if (!thumb.empty() && thumb != reportThumbnailName(textOf(j.is_object() ? j["image"] : j, "path")))
      return (*error = dir + ": an image line whose thumbnail is not the report's", false);
    if (!thumb.empty()) {
      m.thumbnails.push_back(thumb);
      m.thumbnailPart.push_back(k);
    }
    m.lines.push_back(line);
  }
  m.seconds += seconds;
  return true;
}

std::string readWhole(const std::string& path, bool* ok) {
  std::string text;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  *ok = f != nullptr;
  if (f == nullptr) return text;
  char buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, got);
  *ok = std::ferror(f) == 0;
  std::fclose(f);
  return text;
}

bool writeMerged(const MergedReport& m, const std::vector<std::string>& parts, const std::string& dir,
                 std::string* error) {
  if (!makeDirectories(dir + "/t")) return (*error = "cannot create " + dir, false);
  for (std::size_t k = 0; k < m.thumbnails.size(); ++k) {
    bool ok = false;
    const std::string from = parts[m.thumbnailPart[k]] + "/" + m.thumbnails[k];
    const std::string bytes = readWhole(from, &ok);
    if (!ok) return (*error = "cannot read the thumbnail " + from, false);
    if (!replaceFile(dir + "/" + m.thumbnails[k], bytes, error)) return false;
  }
  return writeReportFiles(dir, wholeRunHead(m.head, m.lines.size()), m.lines, m.seconds, error);
}

// Removes what a failed merge made in dir.
void removeMerged(const MergedReport& m, const std::string& dir) {
  for (const std::string& t : m.thumbnails) std::remove((dir + "/" + t).c_str());
  for (const char* name : {"/t", "/report.jsonl", "/index.html"}) std::remove((dir + name).c_str());
  std::remove(dir.c_str());
}

}  // namespace

int runReportMerge(const std::vector<std::string>& args) {
  const std::string& output = args[0];
  const std::vector<std::string> parts(args.begin() + 1, args.end());
  MergedReport m;
  std::string error;
  bool ok = true;
  if (fileExists(output)) {
    error = output + " exists already; not overwritten";
    ok = false;
  }
  for (std::size_t k = 0; ok && k < parts.size(); ++k) ok = readPart(m, parts[k], k, parts.size(), &error);
  const std::string building = output + ".part";
  if (ok && fileExists(building)) {
    error = building + " exists already";
    ok = false;
  }
  if (ok && !writeMerged(m, parts, building, &error)) {
    removeMerged(m, building);
    ok = false;
  }
  if (ok && std::rename(building.c_str(), output.c_str()) != 0) {
    error = "cannot make " + output + ": " + std::strerror(errno);
    removeMerged(m, building);
    ok = false;
  }
  if (!ok) {
    sayBatchMessage("--merge: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
