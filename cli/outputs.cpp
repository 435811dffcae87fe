// The outputs of a filum-batch run, before any file is made: the checks of
// their names against each other, the images and what existing files hold,
// the check of command-line thresholds against every image's scale, the
// names of the files made for each image, and the opening of a text output.
#include "cli/outputs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <set>

#include "report/columns.h"
#include "report/manifest.h"
#include "report/profile.h"
#include "report/reports.h"
#include "report/textreports.h"
#include "binary/thresholds.h"
#include "core/paths.h"
#include "image/libtiffreader.h"
#include "image/linereader.h"
#include "image/readerchoice.h"
#include "image/tiffheader.h"
#include "platform/os/system.h"
#include "platform/os/workers.h"

namespace {

// An output the options name, for the checks made before any file is created.
struct NamedOutput {
  const char* option;  // "--summary"
  std::string path;
  std::vector<std::string> headers;  // the first lines an existing file may have; empty: never appended to
};

// The outputs of the run that are files (not directories).
std::vector<NamedOutput> namedOutputs(const BatchOptions& o) {
  std::vector<std::string> objectHeaders;
  for (bool position : {false, true})
    for (bool slope : {false, true}) objectHeaders.push_back(objectHeaderLine(position, slope) + "\r\n");
  const bool shared = !o.summaryFile.empty() && !o.objectFile.empty() && namesOneFile(o.summaryFile, o.objectFile);
  std::vector<NamedOutput> outputs;
  if (!o.objectFile.empty()) outputs.push_back({"--objects", o.objectFile, objectHeaders});
  if (!o.summaryFile.empty() && !shared)
    outputs.push_back({"--summary", o.summaryFile, {summaryHeaderLine() + "\r\n"}});
  if (!o.csvFile.empty()) outputs.push_back({"--csv", o.csvFile, {csvHeaderFor(o)}});
  const std::vector<std::string> traitClasses = o.traits ? classNames(o.classEdgeTexts) : std::vector<std::string>();
  if (!o.profileFile.empty())
    outputs.push_back({"--profile", o.profileFile, {profileHeaderLine(traitClasses) + "\r\n"}});
  if (!o.imagesCsvFile.empty()) outputs.push_back({"--images-csv", o.imagesCsvFile, {imagesCsvHeaderLine(traitClasses)}});
  if (!o.manifestFile.empty()) outputs.push_back({"--manifest", o.manifestFile, {}});
  return outputs;
}

// A per-image output: each image's file in a directory, or one image's file.
struct PerImageOutput {
  const char* option;  // "--tiff"
  const std::string& path;
  const char* suffix;  // after the image's stem
  bool mayBeFile;
};

// The files made for each image (and their directories) name no other
// output's file, nor one another's; a file named directly is none of the
// images. false: a usage error in *error.
bool checkPerImageNames(const BatchOptions& o, const std::vector<NamedOutput>& named, std::string* error) {
  std::map<std::string, const char*> taken;  // a file's resolved name -> the option that writes it
  for (const NamedOutput& out : named)
    if (!isNullDevice(out.path) && out.path != standardOutputName) taken.emplace(resolvedPath(out.path), out.option);
  const PerImageOutput kinds[] = {{"--tiff", o.tiffPath, "-binary.tif", true},
                                  {"--skeleton", o.skeletonPath, "-skeleton.tif", true},
                                  {"--overlay", o.overlayDir, "-overlay.png", false}};
  for (const PerImageOutput& kind : kinds) {
    if (kind.path.empty() || isNullDevice(kind.path)) continue;
    const bool directory = intoDirectory(kind.path, kind.mayBeFile, o.images.size());
    const std::string given = std::string(kind.option) + " " + kind.path;
    if (directory) {
      if (auto it = taken.find(resolvedPath(kind.path)); it != taken.end()) {
        *error = given + " names the file of " + it->second + ": each output needs a file of its own";
        return false;
      }
    } else {
      for (const std::string& image : o.images)
        if (namesOneFile(kind.path, image)) {
          *error = given + " is one of the images; it is left untouched";
          return false;
        }
    }
    std::map<std::string, const char*> mine;
    for (const std::string& name : perImageNames(kind.path, kind.suffix, kind.mayBeFile, o.images)) {
      const std::string resolved = resolvedPath(name);
      if (auto it = taken.find(resolved); it != taken.end()) {
        *error = given + (directory ? ": " + name : std::string()) + " names the file of " + it->second +
                 ": each output needs a file of its own";
        return false;
      }
      mine.emplace(resolved, kind.option);  // an earlier image's name is the image's refusal
    }
    taken.merge(mine);
  }
  return true;
}

// The first bytes of a file, at most `bytes` of them ('' when it cannot be read).
std::string fileStart(const std::string& path, std::size_t bytes) {
  std::FILE* file = openRegularFile(path, nullptr);
  if (file == nullptr) return "";
  std::string start(bytes, '\0');
  start.resize(std::fread(start.data(), 1, bytes, file));
  std::fclose(file);
  return start;
}

// The longest header line filum-batch writes: its columns with the traits'
// of the most diameter classes, each name at most 40 characters long (a
// class of two edges of up to 20), fit in it many times over.
constexpr std::size_t maxHeaderBytes = 8192;
static_assert((std::size(objectColumns) + traitCellCount(maxDiameterClasses)) * 40 < maxHeaderBytes);

// An existing per-object CSV file of filum-batch whose columns are not
// this run's: which run's they are ("with --threshold otsu", "without
// --traits", ...); '' when it is none.
std::string otherCsvColumns(const BatchOptions& o, const NamedOutput& out) {
  if (std::string(out.option) != "--csv") return "";
  const std::string line = fileStart(out.path, maxHeaderBytes);
  std::string base = csvHeaderLine(false);
  base.resize(base.size() - 2);
  if (line.compare(0, base.size(), base) != 0) return "";
  const std::string columns = line.substr(0, line.find('\r'));
  const bool thresholds = columns.find(objectColumnsOfKind(ColumnKind::threshold)) != std::string::npos;
  const bool traits = columns.find(traitColumnsStart()) != std::string::npos;
  if (thresholds != o.otsu) return std::string(thresholds ? "with" : "without") + " --threshold otsu";
  if (traits != o.traits) return std::string(traits ? "with" : "without") + " --traits";
  return "with other diameter classes";
}

// Whether a file begins with one of the header lines.
bool startsWithHeader(const std::string& path, const std::vector<std::string>& headers) {
  std::size_t longest = 0;
  for (const std::string& header : headers) longest = std::max(longest, header.size());
  const std::string start = fileStart(path, longest);
  for (const std::string& header : headers)
    if (start.compare(0, header.size(), header) == 0) return true;
  return false;
}

void quietNotice(NoticeCode, uint32_t, uint32_t, void*) {}
void quietLibtiff(bool, const std::string&, void*) {}

}  // namespace

// Before any file is created: no two outputs name one file (but for the
// summary written into the per-object file), no output is one of the
// images, and an existing output that is appended to begins with that
// output's header line; a file that does not (a scan, say, when the shell
// gave `--summary *.tif` the first image) is left untouched. false: a
// usage error in *error.
bool checkOutputNames(const BatchOptions& o, std::string* error) {
  const std::vector<NamedOutput> outputs = namedOutputs(o);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const NamedOutput& out = outputs[i];
    if (isNullDevice(out.path)) continue;  // an output thrown away
    if (out.path == standardOutputName) {
      if (o.partIndex != 0) {
        *error = std::string(out.option) + " -: the outputs of a part (--part) are files, which --merge reads";
        return false;
      }
      for (std::size_t k = 0; k < i; ++k)
        if (outputs[k].path == standardOutputName) {
          *error = std::string(out.option) + " - and " + outputs[k].option + " - both name standard output";
          return false;
        }
      continue;
    }
    for (std::size_t k = 0; k < i; ++k)
      if (namesOneFile(out.path, outputs[k].path)) {
        *error = std::string(out.option) + " " + out.path + " names the file of " + outputs[k].option +
                 ": each output needs a file of its own";
        return false;
      }
    for (const std::string& image : o.images)
      if (namesOneFile(out.path, image)) {
        *error = std::string(out.option) + " " + out.path + " is one of the images; it is left untouched";
        return false;
      }
    if (out.headers.empty() || isDirectory(out.path) || !fileExists(out.path)) continue;
    std::FILE* file = openRegularFile(out.path, nullptr);
    if (file == nullptr) continue;  // opening it says why
    const bool empty = fileSize(file) == 0;
    std::fclose(file);
    if (!empty && o.partIndex != 0) {
      *error = std::string(out.option) + " " + out.path + " exists: the outputs of a part (--part) are new files";
      return false;
    }
    if (!empty && !startsWithHeader(out.path, out.headers)) {
      if (std::string other = otherCsvColumns(o, out); !other.empty()) {
        *error = std::string(out.option) + " " + out.path + " has the columns of a run " + other +
                 "; name another file";
        return false;
      }
      *error = std::string(out.option) + " " + out.path +
               " exists and does not begin with the header line of such a file of filum-batch; "
               "it is left untouched (name another file)";
      return false;
    }
  }
  return checkPerImageNames(o, outputs, error);
}

// Thresholds given on the command line are grey values of each image's
// scale: one beyond an image's (300 on an 8-bit scan, 140 on a 4-bit one)
// would silently become that depth's default, so it is a usage error,
// found from the headers before anything is written. false: *error says
// which image.
bool checkGivenThresholds(const BatchOptions& o, std::string* error) {
  if (!o.haveLower && !o.haveUpper) return true;
  const uint16_t given = std::max(o.haveLower ? o.lower : uint16_t(0), o.haveUpper ? o.upper : uint16_t(0));
  if (given <= thresholdMaximum(4)) return true;  // within every scale
  NoticeHook notices = app.noticeHook;
  app.noticeHook = quietNotice;
  setLibtiffMessageHook(quietLibtiff);
  bool fits = true;
  for (const std::string& path : o.images) {
    if (std::FILE* probe = openRegularFile(path, nullptr)) {
      std::fclose(probe);
    } else {
      continue;  // refused with its reason when its turn comes
    }
    app.imageFileName = path;
    app.image = ImageInfo();
    readImageHeader();
    const uint8_t bits = app.image.bitsPerSample;
    const bool grey = app.image.isTiff && app.imageOk && bits > 1 && app.image.colorMode == colorBW;
    freeStripTable();
    if (!grey || given <= thresholdMaximum(bits)) continue;
    const bool lowerBeyond = o.haveLower && o.lower > thresholdMaximum(bits);
    *error = std::string(lowerBeyond ? "--lower " : "--upper ") + std::to_string(lowerBeyond ? o.lower : o.upper) +
             " is beyond the grey values of " + path + " (its " + std::to_string(bits) + "-bit scale is 0 to " +
             std::to_string(thresholdMaximum(bits)) + "): give thresholds within each image's scale";
    fits = false;
    break;
  }
  app.noticeHook = notices;
  app.image = ImageInfo();
  return fits;
}

std::FILE* openOutput(const std::string& name, bool* isNew, std::string* error) {
  if (name == standardOutputName) {
    *isNew = true;  // a stream of its own: its header comes first
    return stdout;
  }
  if (isDirectory(name)) {
    *error = "output file " + name + " is a directory";
    return nullptr;
  }
  std::FILE* file = std::fopen(name.c_str(), "ab");
  if (file == nullptr) {
    *error = "cannot open output file " + name + ": " + std::strerror(errno);
    return nullptr;
  }
  // held until the header of a new file is written (endHeader)
  lockFile(file);
  *isNew = fileSize(file) == 0;
  return file;
}

std::string writtenDigest(const std::string& name, uint64_t from, uint64_t bytes) {
  std::FILE* file = openRegularFile(name, nullptr);
  const std::string digest = digestOfBytes(file, from, bytes);
  if (file != nullptr) std::fclose(file);
  return digest;
}

void endHeader(std::FILE* file, const std::string& what) {
  if (file == nullptr || file == stdout) return;
  flushOrDie(file, what);
  unlockFile(file);
}

std::vector<std::string> fileStems(const std::vector<std::string>& images) {
  std::map<std::string, std::set<std::string>> pathsOfStem;
  for (const std::string& path : images) pathsOfStem[imageStem(path)].insert(path);
  std::vector<std::string> stems;
  for (const std::string& path : images) {
    std::string stem = imageStem(path);
    if (pathsOfStem[stem].size() > 1) {
      // plots/A/scan1.tif and plots/B/scan1.tif: the path without its
      // extension, its directories joined by "_" ("plots_A_scan1")
      std::string named = directoryOf(path);
      while (named.rfind("./", 0) == 0) named.erase(0, 2);
      while (!named.empty() && named[0] == '/') named.erase(0, 1);
      std::replace(named.begin(), named.end(), '/', '_');
      stem = named + stem;
    }
    stems.push_back(stem);
  }
  return stems;
}

bool intoDirectory(const std::string& path, bool mayBeFile, std::size_t images) {
  return !mayBeFile || images > 1 || isDirectory(path);
}

std::vector<std::string> perImageNames(const std::string& path, const char* suffix, bool mayBeFile,
                                       const std::vector<std::string>& images) {
  if (path.empty()) return std::vector<std::string>(images.size());
  if (!intoDirectory(path, mayBeFile, images.size())) return std::vector<std::string>(images.size(), path);
  const std::string dir = path.back() == '/' ? path : path + "/";
  std::vector<std::string> names = fileStems(images);
  for (std::string& name : names) name = dir + name + suffix;
  return names;
}

bool outputOnStandardOutput(const BatchOptions& o) {
  return o.csvFile == standardOutputName || o.profileFile == standardOutputName ||
         o.imagesCsvFile == standardOutputName;
}

std::string csvHeaderFor(const BatchOptions& o) {
  return csvHeaderLine(o.otsu, o.traits ? traitColumnsHeader(classNames(o.classEdgeTexts)) : std::string());
}
