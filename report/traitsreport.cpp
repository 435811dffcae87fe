/*
 * Feeds the events of a report sink to the root-traits measurement and passes its results on to a
 * hook, an overlay picture and a TIFF of the skeleton. The sink's callbacks carry the report as
 * their user pointer and forward lines, joins and objects to its traits. Results come back through
 * the outputs registered when the image starts. The skeleton file is open exactly while its
 * pointer is set, and the row writer, the finish and the drop all test that pointer first.
 */
#include "report/traitsreport.h"

#include "core/bitrows.h"
#include "image/tiffwriter.h"
#include "measure/maskbytes.h"
#include "platform/os/system.h"

namespace {

TraitsReport& reportOf(void* user) { return *static_cast<TraitsReport*>(user); }

// ---- the skeleton's file -----------------------------------------------------------

void dropSkeletonFile(TraitsReport& r) {
  if (r.skeletonFile == nullptr) return;
  std::fclose(r.skeletonFile);
  r.skeletonFile = nullptr;
  removeRegularFile(r.skeletonPath);
}

// A failed write drops the file and clears its pointer, so the rows that still arrive return at
// once and the error number is kept.
void writeSkeletonRow(TraitsReport& r, const uint8_t* row) {
  if (r.skeletonFile == nullptr) return;
  packMaskBytes(row, r.width, r.skeletonBits.data());
  r.skeletonError = writeTiffBits(r.skeletonFile, r.skeletonBits.data());
  if (r.skeletonError != 0) dropSkeletonFile(r);
  ++r.skeletonWritten;
}

// All rows measured: a file cut short says the height of the rows it holds.
void finishSkeletonFile(TraitsReport& r) {
  if (r.skeletonFile == nullptr) return;
  if (r.skeletonWritten == 0) {
    dropSkeletonFile(r);  // no rows: no image
    return;
  }
  r.skeletonError = closeTiffRows(&r.skeletonFile, r.skeletonWritten);
  if (r.skeletonError != 0) removeRegularFile(r.skeletonPath);
}

// ---- what the traits give ------------------------------------------------------------

void objectDone(void* user, const ObjectMeasures& object, const Traits& traits) {
  TraitsReport& r = reportOf(user);
  r.objectDone(r.doneUser, object, traits);
}

void skeletonRow(void* user, uint32_t, const uint8_t* bytes) { writeSkeletonRow(reportOf(user), bytes); }

void skeletonPixel(void* user, uint32_t x, uint32_t row, uint8_t degree) {
  overlayMark(*reportOf(user).picture, x, row, degree);
}

uint32_t bandOf(const void* profile, uint32_t line) {
  return bandOfLine(*static_cast<const DepthProfile*>(profile), line);
}

// ---- the writer's events ----------------------------------------------------------

void onImageStarted(void* user) {
  // Outputs are chosen here once: a skeleton file begun later would receive no rows and be removed
  // at the end as empty. The callbacks read the hook and the picture from the report again at each
  // call, so neither may be cleared during the image.
  TraitsReport& r = reportOf(user);
  TraitOutputs out;
  out.user = &r;
  if (r.objectDone != nullptr) out.objectDone = objectDone;
  if (r.skeletonFile != nullptr) out.skeletonRow = skeletonRow;
  if (r.picture != nullptr) out.skeletonPixel = skeletonPixel;
  setTraitOutputs(*r.traits, out);
}

int onBinaryLine(void* user, const uint64_t* row) {
  traitsBinaryLine(*reportOf(user).traits, row);
  return 0;
}

void onLineTracked(void* user, const AnalysisRun& run, const RunLine& runs) {
  traitsLineTracked(*reportOf(user).traits, run, runs);
}

void onTagsJoined(void* user, uint32_t kept, uint32_t absorbed) {
  traitsTagsJoined(*reportOf(user).traits, kept, absorbed);
}

void onObjectEnded(void* user, const ObjectRecord& record, ObjectVerdict verdict, double length) {
  traitsObjectEnded(*reportOf(user).traits, record, verdict, length);
}

void onObjectAccepted(void* user, const ObjectMeasures& object) {
  traitsObjectAccepted(*reportOf(user).traits, object);
}

int onImageEnding(void* user, bool) {
  TraitsReport& r = reportOf(user);
  // The skeleton lags behind the tracker, so its last rows come out only here; the file must be
  // closed after this.
  finishTraits(*r.traits);
  finishSkeletonFile(r);
  // A failed skeleton file does not fail the image; it shows only in skeletonError.
  return 0;
}

}  // namespace

bool beginTraitsReport(TraitsReport& r, const TraitSettings& settings, uint32_t width) {
  // Clears the hook, the picture and the skeleton file too, so set them after this call.
  r = TraitsReport();
  r.width = width;
  r.traits = beginTraits(settings, width);
  return r.traits != nullptr;
}

bool beginSkeletonFile(TraitsReport& r, const std::string& path) {
  r.skeletonPath = path;
  // Sized from the width, so beginTraitsReport must come first.
  r.skeletonBits.assign(bitRowWords(r.width), 0);
  r.skeletonError = openTiffForRows(path, &r.skeletonFile);  // a new file, or nothing made
  return r.skeletonError == 0;
}

void traitsByBand(TraitsReport& r, const DepthProfile& profile) {
  // The profile goes by address and must outlive the measurement's calls to bandOf.
  traitsByBand(*r.traits, profile.bandCount, bandOf, &profile);
}

ReportWriter traitsWriter(TraitsReport& report) {
  ReportWriter w;
  // The writer points at the report, which must stay in place while the sink uses it.
  w.user = &report;
  w.imageStarted = onImageStarted;
  w.binaryLine = onBinaryLine;
  w.lineTracked = onLineTracked;
  w.tagsJoined = onTagsJoined;
  w.objectEnded = onObjectEnded;
  w.objectAccepted = onObjectAccepted;
  w.imageEnding = onImageEnding;
  w.imageDropped = [](void* user) { dropSkeletonFile(reportOf(user)); };
  return w;
}
