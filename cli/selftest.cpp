// filum-batch --self-test: a scan of wires of known length and diameter is
// drawn in memory at the run's resolution (cli/testscan.h), measured as any
// image is with the settings in force and the root traits, and each
// diameter's errors are set against tolerances that the traits meet on such
// scans at 300 to 1200 dpi.
#include <algorithm>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/run.h"
#include "cli/testscan.h"
#include "core/messages.h"
#include "core/state.h"
#include "image/memoryimage.h"
#include "platform/os/system.h"
#include "report/batchreport.h"
#include "report/textreports.h"

namespace {

constexpr double defaultDpi = 600;
constexpr double mmPerCm = 10;
constexpr double mmPerInch = 25.4;

// What the objects of each diameter's wires gave (by the cell of the
// object's centre), in the image's length unit.
struct WireSums {
  uint32_t objects = 0, tips = 0, branchPoints = 0;
  double length = 0, skeleton = 0, diameterSkeleton = 0, surface = 0, volume = 0;
  double inClass = 0;  // the length in the diameter's own class
};

struct WireCounts {
  const TestScan* scan = nullptr;
  std::vector<WireSums> sums;
  uint32_t strays = 0;  // objects in no wire's cell
};

void countObject(void* user, const ObjectMeasures& object, const Traits& traits) {
  WireCounts& c = *static_cast<WireCounts*>(user);
  const int wire = wireAt(*c.scan, (object.leftColumn + object.rightColumn) / 2.0,
                          (object.topLine + object.endLine) / 2.0);
  if (wire < 0 || traits.refused) {
    ++c.strays;
    return;
  }
  const auto k = std::size_t(c.scan->wires[std::size_t(wire)].diameter);
  WireSums& w = c.sums[k];
  ++w.objects;
  w.tips += traits.tips;
  w.branchPoints += traits.branchPoints;
  w.skeleton += traits.skeletonLength;
  w.diameterSkeleton += traits.meanDiameter * traits.skeletonLength;
  for (int j = 0; j < traits.classes; ++j) {
    w.length += traits.length[std::size_t(j)];
    w.surface += traits.surface[std::size_t(j)];
    w.volume += traits.volume[std::size_t(j)];
  }
  if (int(k) < traits.classes) w.inClass += traits.length[k];
}

// Appends the formatted text to out.
void say(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void say(std::string& out, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  out += text;
}

// --report DIR: the table as a page of its own, DIR/index.html (DIR new).
bool writeTestReport(const std::string& dir, const std::string& table) {
  std::string error;
  if (fileExists(dir) || !makeDirectories(dir)) {
    sayBatchMessage("--report %s: %s\n", dir.c_str(),
                 fileExists(dir) ? "exists already; a report records one run" : "cannot create the directory");
    return false;
  }
  std::string escaped;
  for (char c : table) escaped += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
  const std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
      "<title>filum-batch self-test</title>\n<style>body{font:14px/1.4 system-ui,sans-serif;margin:1em 2em}</style>\n"
      "</head>\n<body>\n<h1>filum-batch self-test</h1>\n<pre id=\"self-test\">" + escaped +
      "</pre>\n</body>\n</html>\n";
  if (replaceFile(dir + "/index.html", page, &error)) return true;
  sayBatchMessage("%s\n", error.c_str());
  return false;
}

// The diameters drawn: one inside each class, halfway between its edges
// on a log scale (the class edges' neighbours on both sides), the classes
// below the first edge and above the last as far beyond them as the
// nearest edges are apart (a factor of the square root of 2 without a
// neighbour); in mm.
std::vector<double> diametersOfClasses(const BatchOptions& o) {
  std::vector<double> edges;
  for (double e : o.classEdges) edges.push_back(o.classEdgesInMm ? e : e * mmPerCm);
  if (edges.empty()) return {0.5};
  std::vector<double> d;
  const double below = edges.size() > 1 ? std::sqrt(edges[1] / edges[0]) : std::sqrt(2.0);
  const double above = edges.size() > 1 ? std::sqrt(edges.back() / edges[edges.size() - 2]) : std::sqrt(2.0);
  d.push_back(edges.front() / below);
  for (std::size_t k = 1; k < edges.size(); ++k) d.push_back(std::sqrt(edges[k - 1] * edges[k]));
  d.push_back(edges.back() * above);
  return d;
}

// The options of the measuring run: those given, with the traits on, the
// test's resolution, and no output but standard error.
BatchOptions testRunOptions(const BatchOptions& given) {
  BatchOptions o = given;
  o.traits = true;
  if (o.dpi == 0) o.dpi = defaultDpi;
  o.summaryFile = o.objectFile = o.tiffPath = o.csvFile = "";
  o.overlayDir = o.profileFile = o.manifestFile = o.imagesCsvFile = o.skeletonPath = o.reportDir = "";
  o.partIndex = o.partCount = 0;
  o.jobs = 1;
  o.quiet = true;
  o.images.assign(1, "self-test scan");
  return o;
}

// A signed percentage with one decimal.
std::string percent(double error) {
  char text[32];
  std::snprintf(text, sizeof text, "%+.1f %%", 100 * error);
  return text;
}

// ---- the tolerances ----------------------------------------------------------
// What the traits meet on this scan at 300 to 1200 dpi with the defaults.
//
// The length of a wire is the filum length, from its corrected boundary
// steps and its area: within 1.5 % on these wires; 3 % allowed.
constexpr double lengthTolerance = 0.03;
// The diameter: thresholding puts each edge of a wire on whole pixels, so
// a wire reads up to a pixel wide or narrow as its edges fall; the local
// diameter adds its own steps of the pixel grid. 6 %, or a pixel for wires
// under 17 pixels; and unpruned, the fork of a flat end (below) reads
// thinner, down to nothing at its tips, which lowers the mean by up to 0.6
// diameters over the length (12 % for a wire 4.5 diameters long).
constexpr double diameterTolerance = 0.06;
constexpr double diameterTolerancePixels = 1.0;
constexpr double endEffect = 0.6;
// The length in the wire's own class: the local diameter of a skeleton
// pixel takes whole steps of the distance grid (about a pixel), and the
// skeleton's ends, where it is thinner, lie within a radius of the flat
// ends: 80 % of the length, checked when the diameter lies at least
// classMarginPixels from its class's edges.
constexpr double classShareTolerance = 0.80;
constexpr double classMarginPixels = 2.0;
// Tips and branch points: a wire has 2 and none; a flat end forks the
// skeleton towards its corners (a tip more and a branch point each), a
// fork about 1.5 radii long (to a corner) that --prune removes when it
// reaches that far, and then none is allowed.
constexpr uint32_t forkTipsPerWire = 2, forkBranchesPerWire = 2;
constexpr double forkRadii = 1.5;

// Whether --prune removes the forks of the flat ends of wires of diameter d.
bool forksPruned(const BatchOptions& o, double d, double pixel) { return o.prune >= forkRadii * d / 2 / pixel; }

struct DiameterCheck {
  std::string label;  // "0.354 mm"
  double length = 0, diameter = 0, surface = 0, volume = 0, share = 0;  // errors; share: in its class
  bool shareChecked = false;
  uint32_t tips = 0, trueTips = 0, branches = 0;
  std::string failures;  // what is beyond its tolerance, '' none
};

double diameterLimit(double d, double length, double pixel, bool pruned) {
  return std::max(diameterTolerance, diameterTolerancePixels * pixel / d) + (pruned ? 0 : endEffect * d / length);
}

// The class edges in mm.
std::vector<double> edgesInMm(const BatchOptions& o) {
  std::vector<double> edges;
  for (double e : o.classEdges) edges.push_back(o.classEdgesInMm ? e : e * mmPerCm);
  return edges;
}

void fail(DiameterCheck& c, const std::string& what, double error, double limit) {
  if (std::fabs(error) <= limit) return;
  if (!c.failures.empty()) c.failures += ", ";
  c.failures += what + " " + percent(error) + " beyond " + percent(limit).substr(1);
}

DiameterCheck checkDiameter(const TestScan& scan, std::size_t k, const WireSums& w, const BatchOptions& o,
                            double pixel) {
  DiameterCheck c;
  const double d = scan.diameters[k];
  char label[32];
  std::snprintf(label, sizeof label, "%.3f mm", d);
  c.label = label;
  const double length = scan.wireLength * wiresPerDiameter;  // mm
  const double measured = w.length * mmPerCm;
  c.length = measured / length - 1;
  c.diameter = w.skeleton > 0 ? w.diameterSkeleton / w.skeleton * mmPerCm / d - 1 : -1;
  c.surface = w.surface * mmPerCm * mmPerCm / (M_PI * d * length) - 1;
  c.volume = w.volume * mmPerCm * mmPerCm * mmPerCm / (M_PI * d * d / 4 * length) - 1;
  c.share = measured > 0 ? w.inClass / w.length : 0;
  const std::vector<double> edges = edgesInMm(o);
  const double below = k > 0 ? edges[k - 1] : 0, above = k < edges.size() ? edges[k] : 1e9;
  c.shareChecked = d - below >= classMarginPixels * pixel && above - d >= classMarginPixels * pixel;
  c.tips = w.tips;
  c.branches = w.branchPoints;
  c.trueTips = 2 * wiresPerDiameter;
  const bool pruned = forksPruned(o, d, pixel);
  const double dLimit = diameterLimit(d, scan.wireLength, pixel, pruned);
  fail(c, "length", c.length, lengthTolerance);
  fail(c, "diameter", c.diameter, dLimit);
  fail(c, "surface", c.surface, lengthTolerance + dLimit);
  fail(c, "volume", c.volume, lengthTolerance + 2 * dLimit);
  if (c.shareChecked && c.share < classShareTolerance) {
    if (!c.failures.empty()) c.failures += ", ";
    c.failures += percent(c.share).substr(1) + " of the length in its class, below " +
                  percent(classShareTolerance).substr(1);
  }
  const uint32_t tipsAllowed = c.trueTips + (pruned ? 0 : forkTipsPerWire * wiresPerDiameter);
  const uint32_t branchesAllowed = pruned ? 0 : forkBranchesPerWire * wiresPerDiameter;
  if (w.tips < c.trueTips || w.tips > tipsAllowed || w.branchPoints > branchesAllowed) {
    if (!c.failures.empty()) c.failures += ", ";
    c.failures += std::to_string(w.tips) + " tips and " + std::to_string(w.branchPoints) +
                  " branch points (allowed " + std::to_string(c.trueTips) + " to " + std::to_string(tipsAllowed) +
                  " and at most " + std::to_string(branchesAllowed) + ")";
  }
  return c;
}

void printHead(std::string& out, const TestScan& scan, const BatchOptions& o) {
  say(out, "filum-batch self-test: %zu wires of %.1f mm at %g dpi (a pixel %.4f mm), thresholds %u to %u\n",
              scan.wires.size(), scan.wireLength, o.dpi, mmPerInch / o.dpi, app.settings.lowerThreshold,
              app.settings.upperThreshold);
  say(out, "%-9s %-18s %8s %9s %8s %8s %9s %7s %9s\n", "diameter", "class", "length", "diameter", "surface",
              "volume", "in class", "tips", "branches");
}

void printRow(std::string& out, const DiameterCheck& c, const std::string& className) {
  char tips[32], branches[32];
  std::snprintf(tips, sizeof tips, "%u/%u", c.tips, c.trueTips);
  std::snprintf(branches, sizeof branches, "%u/0", c.branches);
  const std::string share = percent(c.share).substr(1) + (c.shareChecked ? "" : "*");
  say(out, "%-9s %-18s %8s %9s %8s %8s %9s %7s %9s\n", c.label.c_str(), className.c_str(),
              percent(c.length).c_str(), percent(c.diameter).c_str(), percent(c.surface).c_str(),
              percent(c.volume).c_str(), share.c_str(), tips, branches);
}

void printTolerances(std::string& out, double pixel) {
  say(out,
      "tolerances: length %s; diameter %s or %g pixel (%.3f mm), and %g diameters over the length with forks, "
      "surface the two added, volume the length's and twice the diameter's; in class at least %s (* not checked: "
      "within %g pixels of an edge); tips 2 a wire and no branch point, a flat end's fork allowed (a tip and a "
      "branch point more) unless --prune reaches %g radii\n",
      percent(lengthTolerance).substr(1).c_str(), percent(diameterTolerance).substr(1).c_str(), diameterTolerancePixels,
      diameterTolerancePixels * pixel, endEffect, percent(classShareTolerance).substr(1).c_str(), classMarginPixels,
      forkRadii);
}

}  // namespace

int runSelfTest(const BatchOptions& given) {
  const BatchOptions o = testRunOptions(given);
  TestScan scan;
  drawTestScan(scan, o.dpi, diametersOfClasses(o));
  setMemoryImage(&scan.image);

  BatchRun b;
  b.options = &o;
  b.configured = app.settings;
  std::string error;
  if (!openRunOutputs(b.outputs, o, runRecord(o, b.configured), &error)) {
    sayBatchMessage("%s\n", error.c_str());
    return exitUsage;
  }
  b.records.options = &o;
  b.records.outputs = &b.outputs;
  WireCounts counts;
  counts.scan = &scan;
  const std::size_t n = scan.diameters.size();
  counts.sums.assign(n, WireSums());
  b.readHeader = readMemoryHeader;
  b.objectTraits = countObject;
  b.objectTraitsUser = &counts;
  std::FILE* nowhere = std::fopen("/dev/null", "w");
  std::FILE* channels[channelCount] = {nowhere, stderr, nullptr, nullptr, nullptr, nullptr, nullptr};
  const int status = analyseImage(0, channels, b);
  if (nowhere != nullptr) std::fclose(nowhere);
  closeRunOutputs(b.outputs, o);
  setMemoryImage(nullptr);
  if (status != imageAnalysed || !b.records.record.haveTraits) {
    sayBatchMessage("self-test: the test scan could not be measured\n");
    return exitSomeFailed;
  }
  std::string out;
  printHead(out, scan, o);
  std::vector<std::string> failures;
  const std::vector<std::string> names = classNames(o.classEdgeTexts);
  const double pixel = mmPerInch / o.dpi;
  for (std::size_t k = 0; k < scan.diameters.size(); ++k) {
    const DiameterCheck c = checkDiameter(scan, k, counts.sums[k], o, pixel);
    printRow(out, c, names[k]);
    if (!c.failures.empty()) failures.push_back(c.label + ": " + c.failures);
  }
  if (counts.strays > 0) failures.push_back(std::to_string(counts.strays) + " objects where no wire lies");
  printTolerances(out, pixel);
  if (failures.empty()) say(out, "passed: every diameter within its tolerances\n");
  for (const std::string& f : failures) say(out, "FAILED %s\n", f.c_str());
  std::fputs(out.c_str(), stdout);
  if (!given.reportDir.empty() && !writeTestReport(given.reportDir, out)) return exitSomeFailed;
  return failures.empty() ? exitSuccess : exitSomeFailed;
}
