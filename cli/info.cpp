// filum-batch --info: what the header reader makes of each file, as
// key=value lines, so that a user can see why a file is read as it is.
// Each file is read from a fresh ImageInfo, so one block never shows
// values left over from the file before it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/state.h"
#include "cli/cli.h"
#include "image/libtiffreader.h"
#include "image/readerchoice.h"
#include "image/tiffheader.h"
#include "platform/system.h"

namespace {

std::string raisedNotices;  // codes raised while reading the current file
std::string currentFile;

void libtiffLine(bool error, const std::string& text) {
  std::fprintf(stderr, "filum-batch: %s: libtiff%s: %s\n", currentFile.c_str(), error ? "" : " warning", text.c_str());
}

void recordNotice(NoticeCode code, uint32_t a, uint32_t b) {
  if (!raisedNotices.empty()) raisedNotices += ",";
  raisedNotices += std::to_string(unsigned(code));
  std::fprintf(stderr, "filum-batch: %s\n", noticeText(code, a, b).c_str());
}

void printBlock(const std::string& file, bool imageOk, const std::string& refused) {
  const ImageInfo& im = app.image;
  std::printf("file=%s\n", file.c_str());
  std::printf("isTiff=%d\n", im.isTiff ? 1 : 0);
  std::printf("bigEndian=%d\n", im.bigEndian ? 1 : 0);
  std::printf("width=%u\n", im.width);
  std::printf("height=%u\n", im.height);
  std::printf("bitsPerSample=%u\n", unsigned(im.bitsPerSample));
  std::printf("photometric=%u\n", unsigned(im.photometric));
  std::printf("colorMode=%u\n", unsigned(im.colorMode));
  std::printf("bytesPerRow=%u\n", im.bytesPerRow);
  std::printf("headerBytes=%u\n", im.headerBytes);
  std::printf("strips=%zu\n", im.stripTable.size());
  std::printf("resolutionUnit=%s\n", im.resolutionUnit.c_str());
  std::printf("xResolution=%.6f\n", im.xResolution);
  std::printf("yResolution=%.6f\n", im.yResolution);
  std::printf("questionableTag=%u\n", unsigned(im.questionableTag));
  std::printf("imageOk=%d\n", imageOk ? 1 : 0);
  std::printf("notices=%s\n", raisedNotices.c_str());
  std::printf("refused=%s\n", refused.c_str());
  // only for what libtiff reads, so that the header reader's blocks stay as they were
  if (im.reader == readerLibtiff) std::printf("reader=libtiff: %s\n", im.readerReason.c_str());
  else if (!im.undecodable.empty()) std::printf("undecodable=%s\n", im.undecodable.c_str());
  std::printf("\n");
}

}  // namespace

int runInfo(const std::vector<std::string>& files) {
  if (files.empty()) {
    std::fprintf(stderr, "filum-batch: --info needs at least one file\n");
    return 2;
  }
  NoticeHook previousHook = app.noticeHook;
  app.noticeHook = recordNotice;
  setLibtiffMessageHook(libtiffLine);
  app.fileList.clear();
  app.fileCount = 0;
  app.fileIndex = 0;
  bool allGood = true;
  for (const std::string& file : files) {
    raisedNotices.clear();
    app.image = ImageInfo();
    app.imageFileName = file;
    currentFile = file;
    std::string refused;
    bool imageOk = false;
    std::string why;
    std::FILE* probe = openRegularFile(file, &why);
    if (probe == nullptr) {
      // not a data error: say plainly why nothing could be read
      if (why == "is a directory") why = "it is a directory";
      std::fprintf(stderr, "filum-batch: cannot open %s: %s\n", file.c_str(), why.c_str());
      app.image.isTiff = false;
      app.imageOk = false;
    } else {
      std::fclose(probe);
      readImageHeader();
      imageOk = app.imageOk;
      checkImageUsable(&refused);
    }
    printBlock(file, imageOk, refused);
    if (!imageOk || !refused.empty()) allGood = false;
  }
  std::fflush(stdout);
  freeStripTable();
  app.noticeHook = previousHook;
  setLibtiffMessageHook(nullptr);
  return allGood ? 0 : 1;
}
