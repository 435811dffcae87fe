// What both fuzz targets share: the input becomes a file of its own (the
// reader works on files), and notices are counted, not printed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "core/notices.h"
#include "core/state.h"
#include "image/imagepass.h"

namespace fuzzing {

inline void quietNotice(NoticeCode, uint32_t, uint32_t, void*) {}

inline std::string scratchDirectory() {
  std::FILE* probe = std::fopen("/dev/shm/.filum-fuzz-probe", "wb");
  if (probe == nullptr) return "/tmp";
  std::fclose(probe);
  std::remove("/dev/shm/.filum-fuzz-probe");
  return "/dev/shm";
}

// Writes the input to this process's scratch file and names it as the image.
inline bool inputAsImage(const uint8_t* data, size_t size) {
  // one name per process, so that parallel fuzzers do not share a file; in
  // memory (/dev/shm) where there is one, as a file is written every run
  static const std::string path = scratchDirectory() + "/filum-fuzz-" + std::to_string(std::random_device()()) + ".tif";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  if (std::fclose(file) != 0) written = false;
  app.imageFileName = currentImage().fileName = path;
  app.fileList.clear();
  app.fileIndex = 0;
  app.noticeHook = quietNotice;
  return written;
}

}  // namespace fuzzing
