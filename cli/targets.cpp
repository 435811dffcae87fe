/*
 * Decides, before any image is measured, which file each image's binary TIFF, skeleton TIFF or
 * overlay goes to. The three public functions differ only in the path option and the constant
 * TargetKind they pass to planTargets. A path unusable for the whole run returns false with *error
 * set, while a problem with one image's file becomes that image's refusal and planning goes on.
 * Directories may be created here, but no image file is.
 */
#include "cli/targets.h"

#include <set>

#include "cli/outputs.h"
#include "core/paths.h"
#include "platform/os/system.h"

namespace {

// What differs between the two kinds of file.
struct TargetKind {
  const char* option;    // "--tiff"
  const char* what;      // "binary TIFF", in the refusals
  const char* suffix;    // "-binary.tif"
  bool mayBeFile;        // one image's file may be named directly
  const char* earlier;   // the refusal of an earlier image's name, after the name
};

constexpr TargetKind tiffKind = {"--tiff", "binary TIFF", "-binary.tif", true,
                                 " is the binary TIFF of an earlier image; not overwritten, not analysed"};
constexpr TargetKind skeletonKind = {"--skeleton", "skeleton TIFF", "-skeleton.tif", true,
                                     " is the skeleton TIFF of an earlier image; not overwritten, not analysed"};
constexpr TargetKind overlayKind = {"--overlay", "overlay", "-overlay.png", false,
                                    " is the overlay of an earlier image; not overwritten, not analysed"};

// The directory of the files, made when missing. false: a usage error.
bool prepareDirectory(const std::string& dir, const TargetKind& kind, std::string* error) {
  // With mayBeFile set, this is reached only for two or more images, hence the wording about
  // several images.
  if (fileExists(dir) && !isDirectory(dir)) {
    *error = std::string(kind.option) + " " + dir +
             (kind.mayBeFile ? std::string(": several images need a directory for their ") + kind.what + "s"
                             : std::string(": not a directory"));
    return false;
  }
  if (!isDirectory(dir) && !makeDirectories(dir)) {
    *error = std::string(kind.option) + " " + dir + ": cannot create the directory";
    return false;
  }
  return true;
}

// Why target cannot be written, '' when it can.
std::string existingRefusal(const std::string& target, const TargetKind& kind) {
  const std::string targetDir = directoryOf(target);
  if (nameTaken(target)) return std::string(kind.what) + " " + target + " exists already and is never overwritten; not analysed";
  if (!isDirectory(targetDir.empty() ? "." : targetDir) || !directoryWritable(targetDir))
    return "cannot write the " + std::string(kind.what) + " " + target + " (no writable directory); not analysed";
  return "";
}

bool planTargets(const BatchOptions& o, const std::string& path, const TargetKind& kind, ImageTargets* t,
                 std::string* error) {
  const std::size_t count = o.images.size();
  // Both lists get one entry per image even when the output is not wanted, because
  // protectRunOutputs and removeImageFiles index names without a check.
  t->names.assign(count, std::string());
  t->refusals.assign(count, std::string());
  if (path.empty()) return true;
  // A single TIFF skips this step, so its missing directory is not made here and ends as a refusal
  // from existingRefusal.
  if ((!kind.mayBeFile || count > 1) && !prepareDirectory(path, kind, error)) return false;
  std::set<std::string> planned;
  const std::vector<std::string> targets = perImageNames(path, kind.suffix, kind.mayBeFile, o.images);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& target = targets[i];
    // Nothing is written yet, so nameTaken cannot see a clash within the run. If images 0 and 1
    // both give a.tif, names[0] is a.tif, names[1] stays empty and refusals[1] is set.
    if (planned.count(target) != 0) {
      t->refusals[i] = std::string(kind.what) + " " + target + kind.earlier;
    } else if (std::string why = existingRefusal(target, kind); !why.empty()) {
      // The name stays empty, so removeImageFiles is never handed the file that was already there.
      t->refusals[i] = why;
    } else {
      t->names[i] = target;
    }
    // Refused names are recorded too.
    planned.insert(target);
  }
  return true;
}

}  // namespace

bool planTiffTargets(const BatchOptions& o, ImageTargets* targets, std::string* error) {
  return planTargets(o, o.tiffPath, tiffKind, targets, error);
}

bool planSkeletonTargets(const BatchOptions& o, ImageTargets* targets, std::string* error) {
  return planTargets(o, o.skeletonPath, skeletonKind, targets, error);
}

bool planOverlayTargets(const BatchOptions& o, ImageTargets* targets, std::string* error) {
  return planTargets(o, o.overlayDir, overlayKind, targets, error);
}
