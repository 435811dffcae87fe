// filum-batch --info: what the header reader makes of each file, as
// key=value lines, so that a user can see why a file is read as it is.
// Each file is read from a fresh ImageInfo, so one block never shows
// values left over from the file before it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/state.h"
#include "cli/commands.h"
#include "image/libtiffreader.h"
#include "image/readerchoice.h"
#include "image/tiffheader.h"
#include "platform/os/system.h"

namespace {

// The file being read, for the notice and libtiff hooks.
struct InfoFile {
  std::string path;
  std::string raisedNotices;  // codes raised while reading it
};

void libtiffLine(bool, const std::string& text, void* user) {
  const InfoFile& f = *static_cast<const InfoFile*>(user);
  sayBatchMessage("%s: %s\n", f.path.c_str(), text.c_str());
}

void recordNotice(NoticeCode code, uint32_t a, uint32_t b, void* user) {
  std::string& raisedNotices = static_cast<InfoFile*>(user)->raisedNotices;
  if (!raisedNotices.empty()) raisedNotices += ",";
  raisedNotices += std::to_string(unsigned(code));
  sayBatchMessage("%s\n", noticeText(code, a, b).c_str());
}

std::string resolutionText(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.6f", value);
  return buffer;
}

// The block is written whole; a failed write names the system's reason (a
// full disk), which a later flush would no longer know.
void printBlock(const std::string& file, bool imageOk, const std::string& refused, const std::string& raisedNotices) {
  const ImageInfo& im = app.image;
  std::string block;
  auto line = [&block](const char* key, const std::string& value) { block += std::string(key) + "=" + value + "\n"; };
  line("file", file);
  // a PNG or JPEG is an image the readers know, but no TIFF: its reader line says what it is
  line("isTiff", im.isTiff && im.reader != readerRaster ? "1" : "0");
  line("bigEndian", im.bigEndian ? "1" : "0");
  line("width", std::to_string(im.width));
  line("height", std::to_string(im.height));
  line("bitsPerSample", std::to_string(unsigned(im.bitsPerSample)));
  line("photometric", std::to_string(unsigned(im.photometric)));
  line("colorMode", std::to_string(unsigned(im.colorMode)));
  line("bytesPerRow", std::to_string(im.bytesPerRow));
  line("headerBytes", std::to_string(im.headerBytes));
  line("strips", std::to_string(im.stripTable.size()));
  line("resolutionUnit", im.resolutionUnit);
  line("xResolution", resolutionText(im.xResolution));
  line("yResolution", resolutionText(im.yResolution));
  line("questionableTag", std::to_string(unsigned(im.questionableTag)));
  line("imageOk", imageOk ? "1" : "0");
  line("notices", raisedNotices);
  line("refused", refused);
  // only for what libtiff reads, so that the header reader's blocks stay as they were
  if (im.reader == readerLibtiff) line("reader", "libtiff: " + im.readerReason);
  if (im.reader == readerRaster)
    line("reader", (im.readerReason.rfind("PNG", 0) == 0 ? "libpng: " : "libjpeg: ") + im.readerReason);
  if (!im.undecodable.empty()) line("undecodable", im.undecodable);
  writeOrDie(stdout, block + "\n", "standard output");
}

}  // namespace

int runInfo(const std::vector<std::string>& files) {
  if (files.empty()) {
    sayBatchMessage("--info needs at least one file\n");
    return 2;
  }
  InfoFile current;
  NoticeHook previousHook = app.noticeHook;
  void* previousUser = app.noticeHookUser;
  app.noticeHook = recordNotice;
  app.noticeHookUser = &current;
  setLibtiffMessageHook(libtiffLine, &current);
  app.fileList.clear();
  app.fileCount = 0;
  app.fileIndex = 0;
  bool allGood = true;
  for (const std::string& file : files) {
    current.raisedNotices.clear();
    app.image = ImageInfo();
    app.imageFileName = file;
    current.path = file;
    std::string refused;
    bool imageOk = false;
    std::string why;
    std::FILE* probe = openRegularFile(file, &why);
    if (probe == nullptr) {
      // not a data error: say plainly why nothing could be read
      if (why == "is a directory") why = "it is a directory";
      sayBatchMessage("cannot open %s: %s\n", file.c_str(), why.c_str());
      app.image.isTiff = false;
      app.imageOk = false;
    } else {
      std::fclose(probe);
      readImageHeader();
      // a file that is no image at all (a text) is not one that reads
      imageOk = app.imageOk && app.image.isTiff;
      // a PNG or JPEG whose rows cannot be read has no sizes to judge
      if (app.image.reader != readerRaster || app.image.undecodable.empty()) checkImageUsable(&refused);
    }
    printBlock(file, imageOk, refused, current.raisedNotices);
    if (!imageOk || !refused.empty()) allGood = false;
  }
  flushOrDie(stdout, "standard output");
  freeStripTable();
  app.noticeHook = previousHook;
  app.noticeHookUser = previousUser;
  setLibtiffMessageHook(nullptr);
  return allGood ? 0 : 1;
}
