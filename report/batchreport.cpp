// The report's data lines and files; the page itself is made in
// report/reportpage.cpp.
#include "report/batchreport.h"

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "core/messages.h"
#include "image/linereader.h"
#include "platform/os/system.h"

using Json = nlohmann::ordered_json;

namespace {

constexpr int reportFormat = 1;  // the data file's form
const char* const dataFileName = "report.jsonl";
const char* const pageFileName = "index.html";
const char* const thumbnailDir = "t/";
constexpr double pageInterval = 1.0;  // seconds between two pages while the run goes on

// Indent -1 keeps the value on a single line, which the line-based data file depends on. Invalid
// UTF-8, as a file name may hold, is replaced instead of throwing.
std::string dumped(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Keeps the running maximum in the facts that reportFactsWriter put into user; the verdict plays
// no part.
void objectEnded(void* user, const ObjectRecord& record, ObjectVerdict, double) {
  ReportImageFacts& f = *static_cast<ReportImageFacts*>(user);
  if (record.pixelCount > f.largestObject) f.largestObject = record.pixelCount;
}

// Writes text to file and flushes it. false: the system's reason in *error.
bool writeAll(std::FILE* file, const std::string& text, std::string* error) {
  // Cleared so that a stale error is not reported; EIO is used when the failed call set none.
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0) return true;
  *error = std::strerror(errno ? errno : EIO);
  return false;
}

// Makes the whole page anew from all image lines so far. Only the first failure of a report is
// announced, but later pages are still attempted.
void writePage(BatchReport& r, bool complete, double seconds) {
  std::string error;
  if (!replaceFile(r.dir + pageFileName, reportPage(r.headLine, r.imageLines, complete, seconds, r.absolute), &error)) {
    if (!r.failed) sayBatchMessage("%s\n", error.c_str());
    r.failed = true;
  }
}

void writeData(BatchReport& r, const std::string& text) {
  std::string error;
  // After a failure nothing more is appended, so no record can follow one that was cut short.
  if (r.data == nullptr || r.failed) return;
  if (!writeAll(r.data, text, &error)) {
    sayBatchMessage("cannot write the report's data %s%s: %s\n", r.dir.c_str(), dataFileName,
                    error.c_str());
    r.failed = true;
  }
}

// Whether dir is a directory that holds nothing.
bool emptyDirectory(const std::string& dir) {
  bool empty = true;
  int error = 0;
  scanDirectory(
      dir, [&](const DirectoryEntry& e) {
        // These two entries are in every directory and do not count; any other settles the answer.
        // A directory that cannot be scanned is reported as not empty.
        if (e.name == "." || e.name == "..") return true;
        empty = false;
        return false;
      },
      &error);
  return empty && error == 0;
}

}  // namespace

// The writer keeps a pointer to facts, which must therefore outlive it.
ReportWriter reportFactsWriter(ReportImageFacts& facts) {
  ReportWriter w;
  w.user = &facts;
  w.objectEnded = objectEnded;
  return w;
}

// The result ends in a slash: with /home/u as the current directory, "out" becomes "/home/u/out/".
// Dots and links in the path are not resolved.
std::string absoluteDirectory(const std::string& dir) {
  std::string d = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  if (d.empty() || d[0] != '/') d = currentDirectory() + "/" + d;
  return d;
}

// Depends on the path alone, so the same path gives the same name in every run, and images with
// equal file names in different directories are told apart.
std::string reportThumbnailName(const std::string& imagePath) {
  return std::string(thumbnailDir) + digestOfText(imagePath).substr(0, 20) + ".png";
}

// First line of the data file. readReportHead checks filumReport, run, images and part, so a
// change to these has to be made in both places.
std::string reportHeadLine(const ReportRunFacts& f) {
  Json j = Json::object();
  j["filumReport"] = reportFormat;
  j["run"] = runDigest(f.run);
  j["version"] = f.run.version;
  j["commandLine"] = Json(f.run.arguments);
  // Parsed first so that the settings are nested as JSON and not as one quoted string.
  j["settings"] = Json::parse(manifestSettings(f.run), nullptr, false);
  j["classEdges"] = Json(f.classEdges);
  j["classes"] = Json(f.run.traitClasses);
  j["profile"] = f.profile;
  j["images"] = f.images;
  // Left out for an undivided run, which readReportHead gives back as part 0 of 0.
  if (f.partIndex != 0) j["part"] = Json::array({f.partIndex, f.partCount});
  return dumped(j);
}

// One image's record; readReportData recognises it by the key "image".
std::string reportImageLine(const std::string& manifestLine, const ReportImageFacts& f) {
  Json j = Json::object();
  j["image"] = Json::parse(manifestLine, nullptr, false);
  j["thumbnail"] = f.thumbnail;
  j["thumbWidth"] = f.thumbWidth;
  j["thumbHeight"] = f.thumbHeight;
  j["overlay"] = f.overlay;
  j["largestObject"] = f.largestObject;
  j["untraced"] = f.untraced;
  if (f.bandHeight > 0) j["bands"] = {{"height", f.bandHeight}, {"length", Json(f.bandLength)}};
  return dumped(j);
}

// Its presence as the last line is what tells a finished run from one that was broken off.
std::string reportEndLine(double seconds) {
  Json j = Json::object();
  j["end"] = true;
  j["seconds"] = seconds;
  return dumped(j);
}

// Writes beside the target and renames over it, so a reader such as a browser finds the old text
// or the new one, never half of either. On failure the target stays as it was.
bool replaceFile(const std::string& path, const std::string& text, std::string* error) {
  const std::string part = path + ".part";
  errno = 0;
  std::FILE* f = std::fopen(part.c_str(), "wb");
  std::string why;
  if (f == nullptr) {
    *error = "cannot write " + path + ": " + std::strerror(errno ? errno : EIO);
    return false;
  }
  bool ok = writeAll(f, text, &why);
  errno = 0;
  // Closed whether or not the write succeeded; an error that shows only now counts, but does not
  // replace an earlier reason.
  if (std::fclose(f) != 0 && ok) {
    why = std::strerror(errno ? errno : EIO);
    ok = false;
  }
  if (ok && std::rename(part.c_str(), path.c_str()) != 0) {
    why = std::strerror(errno);
    ok = false;
  }
  if (!ok) {
    std::remove(part.c_str());
    *error = "cannot write " + path + ": " + why;
  }
  return ok;
}

bool openBatchReport(BatchReport& r, const std::string& dir, const ReportRunFacts& facts, std::string* error) {
  r.dir = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  r.absolute = absoluteDirectory(r.dir);
  // An empty directory is accepted, so the user may create it beforehand.
  if (fileExists(dir) && (!isDirectory(dir) || !emptyDirectory(dir))) {
    *error = "--report " + dir + ": exists already and is not an empty directory; a report records one run";
    return false;
  }
  // The thumbnail directory lies inside the report's, so making it with its parents creates both.
  if (!makeDirectories(r.dir + thumbnailDir)) {
    *error = "--report " + dir + ": cannot create the directory";
    return false;
  }
  errno = 0;
  // The x makes the open fail if the file has appeared since the check, so an existing report is
  // not truncated.
  r.data = std::fopen((r.dir + dataFileName).c_str(), "wbx");
  if (r.data == nullptr) {
    *error = "cannot open the report's data " + r.dir + dataFileName + ": " + std::strerror(errno ? errno : EIO);
    return false;
  }
  r.headLine = reportHeadLine(facts);
  r.expected = facts.images;
  // The head goes out before any image, since readers take the first line as the head.
  writeData(r, r.headLine + "\n");
  writePage(r, false, 0);
  r.lastPage = 0;
  // writeData and writePage report only through r.failed; the comma expression sets the error text
  // and yields false.
  return !r.failed || (*error = "cannot write the report in " + dir, false);
}

void addReportImage(BatchReport& r, const std::string& imageLine, double now) {
  if (r.data == nullptr) return;
  r.imageLines.push_back(imageLine);
  writeData(r, imageLine + "\n");
  // The page grows with the run, so it is remade at most once per interval: with images at 0.5,
  // 1.5 and 2.0 seconds only the one at 1.5 brings a new page, and the next is due from 2.5 on.
  // closeBatchReport shows whatever was held back.
  if (now - r.lastPage >= pageInterval) {
    writePage(r, false, now);
    r.lastPage = now;
  }
}

bool closeBatchReport(BatchReport& r, double seconds) {
  // A report that was never opened, or is closed already, counts as success.
  if (r.data == nullptr) return true;
  writeData(r, reportEndLine(seconds) + "\n");
  writePage(r, true, seconds);
  errno = 0;
  // The close stands first in the condition so that it happens even after an earlier failure.
  if (std::fclose(r.data) != 0 && !r.failed) {
    sayBatchMessage("cannot write the report's data %s%s: %s\n", r.dir.c_str(), dataFileName,
                    std::strerror(errno ? errno : EIO));
    r.failed = true;
  }
  r.data = nullptr;
  return !r.failed;
}

// Reads back a finished or a broken-off report. The head line is returned unchecked, for
// readReportHead to judge, and *seconds is set only when an end line is found.
bool readReportData(const std::string& dir, std::string* headLine, std::vector<std::string>* imageLines,
                    bool* complete, double* seconds, std::string* error) {
  const std::string path = (dir.empty() || dir.back() == '/' ? dir : dir + "/") + dataFileName;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *error = dir + ": no report (" + path + ": " + std::strerror(errno) + ")";
    return false;
  }
  std::vector<std::string> lines;
  std::string line;
  // c is an int so that a byte of 255 stays distinct from EOF.
  for (int c; (c = std::fgetc(f)) != EOF;) {
    if (c != '\n') {
      line += char(c);
      continue;
    }
    lines.push_back(line);
    line.clear();
  }
  const bool readError = std::ferror(f) != 0;
  std::fclose(f);
  // Every record ends in a newline, so leftover text means that the last one was cut.
  if (readError || !line.empty() || lines.empty()) {
    *error = path + ": " + (readError ? "cannot be read" : "cut in the middle of a line or empty");
    return false;
  }
  *headLine = lines.front();
  *complete = false;
  imageLines->clear();
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const Json j = Json::parse(lines[k], nullptr, false);
    // An end record counts only on the last line; further up it is refused as a line that is no
    // image.
    if (j.is_object() && j.contains("end") && k + 1 == lines.size()) {
      *complete = true;
      *seconds = j.contains("seconds") && j["seconds"].is_number() ? j["seconds"].get<double>() : 0;
    } else if (j.is_object() && j.contains("image")) {
      imageLines->push_back(lines[k]);
    } else {
      *error = path + ": line " + std::to_string(k + 1) + " is no image of a report";
      return false;
    }
  }
  return true;
}

bool readReportHead(const std::string& headLine, std::string* run, unsigned* partIndex, unsigned* partCount,
                    std::size_t* images) {
  const Json j = Json::parse(headLine, nullptr, false);
  // Presence and type are tested before each value is fetched, as get throws on a wrong type and a
  // const object may not be indexed by a missing key.
  if (!j.is_object() || !j.contains("filumReport") || j["filumReport"] != reportFormat || !j.contains("run") ||
      !j["run"].is_string() || !j.contains("images") || !j["images"].is_number_unsigned())
    return false;
  *run = j["run"].get<std::string>();
  *images = j["images"].get<std::size_t>();
  *partIndex = *partCount = 0;
  if (j.contains("part")) {
    const Json& p = j["part"];
    // Run and image count are already stored here, so the outputs are meaningful only when the
    // function returns true.
    if (!p.is_array() || p.size() != 2 || !p[0].is_number_unsigned() || !p[1].is_number_unsigned()) return false;
    *partIndex = p[0].get<unsigned>();
    *partCount = p[1].get<unsigned>();
  }
  return true;
}

// Turns the head of one part into that of the joined run: the part entry goes and the image count
// becomes the total. The ordered JSON type keeps the other keys in their places. A head that is no
// object comes back unchanged.
std::string wholeRunHead(const std::string& partHead, std::size_t images) {
  Json j = Json::parse(partHead, nullptr, false);
  if (!j.is_object()) return partHead;
  j.erase("part");
  j["images"] = images;
  return dumped(j);
}

// Writes a complete report in one go, end line included, so that readReportData sees it as
// finished. The directory must exist already.
bool writeReportFiles(const std::string& dir, const std::string& headLine, const std::vector<std::string>& imageLines,
                      double seconds, std::string* error) {
  const std::string d = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  std::string data = headLine + "\n";
  for (const std::string& line : imageLines) data += line + "\n";
  data += reportEndLine(seconds) + "\n";
  // The page is written only once the data file is in place.
  return replaceFile(d + dataFileName, data, error) &&
         replaceFile(d + pageFileName, reportPage(headLine, imageLines, true, seconds, absoluteDirectory(d)), error);
}
