// Helpers of the image tests: the fixture files, a record of the notices
// raised, the PNM sources the fixtures were made from, and a small TIFF
// builder for the layouts no tool writes on purpose (odd offsets, zero
// denominators, counts larger than the file).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/state.h"
#include "image/libtiffreader.h"
#include "image/readerchoice.h"
#include "image/tiffheader.h"
#include "platform/os/system.h"

namespace imagetest {

inline std::string fixture(const std::string& name) { return std::string(FILUM_SOURCE_DIR "/tests/fixtures/tiff/") + name; }

// A path of its own for each test, as ctest runs the tests side by side.
inline std::string scratchPath(const std::string& name) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string dir = std::string(FILUM_BINARY_DIR "/test-scratch/image/") + (test ? test->name() : "any") + "/";
  makeDirectories(dir);
  return dir + name;
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
  std::fclose(f);
  return bytes;
}

// The notices raised since the last clear, as "code:a" strings.
inline std::vector<std::string>& noticeLog() {
  static std::vector<std::string> log;
  return log;
}

inline void recordNotice(NoticeCode code, uint32_t a, uint32_t, void*) {
  noticeLog().push_back(std::to_string(unsigned(code)) + ":" + std::to_string(a));
}

// Reads a header from a fresh image state, recording the notices.
inline void readHeader(const std::string& path) {
  app.image = ImageInfo();
  app.fileList.clear();
  app.fileIndex = 0;
  app.imageFileName = path;
  noticeLog().clear();
  app.noticeHook = recordNotice;
  readTiffHeader();
  app.noticeHook = nullptr;
}

// The lines the image libraries hand the message hook since the last
// clear, as "error: TEXT" or "warning: TEXT".
inline std::vector<std::string>& libraryLines() {
  static std::vector<std::string> lines;
  return lines;
}

inline void recordLibraryLine(bool error, const std::string& text, void*) {
  libraryLines().push_back(std::string(error ? "error: " : "warning: ") + text);
}

// Reads the header through the reader choice from a fresh image state,
// recording the notices and the libraries' lines.
inline void chooseReader(const std::string& path, ColorChannel channel = channelNone) {
  app.image = ImageInfo();
  app.fileList.clear();
  app.fileIndex = 0;
  app.imageFileName = path;
  app.colorChannel = channel;
  noticeLog().clear();
  libraryLines().clear();
  app.noticeHook = recordNotice;
  setLibtiffMessageHook(recordLibraryLine);
  readImageHeader();
  app.noticeHook = nullptr;
}

// A binary PBM, PGM or PPM (P4, P5 or P6; samples above 255 in two bytes,
// high first) as other tools write it: each pixel's samples, one (grey) or
// three (RGB); a P4's bits are samples of a scale 0 to 1 with 1 black.
struct Netpbm {
  uint32_t width = 0, height = 0, channels = 1, top = 1;
  bool bitmap = false;  // a P4: 1 is black
  std::vector<uint32_t> samples;
};

inline Netpbm readNetpbm(const std::vector<uint8_t>& bytes) {
  Netpbm pnm;
  std::size_t at = 2;
  auto number = [&]() {
    uint32_t value = 0;
    while (at < bytes.size() && (bytes[at] < '0' || bytes[at] > '9')) ++at;
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') value = value * 10 + (bytes[at++] - '0');
    return value;
  };
  const char kind = bytes.size() > 1 ? char(bytes[1]) : '?';
  pnm.width = number();
  pnm.height = number();
  pnm.bitmap = kind == '4';
  pnm.top = pnm.bitmap ? 1 : number();
  pnm.channels = kind == '6' ? 3 : 1;
  ++at;  // the one white-space character before the data
  const std::size_t size = pnm.top > 255 ? 2 : 1;
  const std::size_t count = std::size_t(pnm.width) * pnm.height * pnm.channels;
  for (std::size_t k = 0; k < count; ++k) {
    uint32_t v = 0;
    if (kind == '4') {
      const std::size_t y = k / pnm.width, x = k % pnm.width, p = at + y * ((pnm.width + 7) / 8) + x / 8;
      v = p < bytes.size() ? (bytes[p] >> (7 - x % 8)) & 1 : 0;
    } else if (const std::size_t p = at + k * size; p + size <= bytes.size()) {
      v = size == 2 ? uint32_t(bytes[p]) << 8 | bytes[p + 1] : bytes[p];
    }
    pnm.samples.push_back(v);
  }
  return pnm;
}

// A P5 or P4 file: width, height and the pixel bytes as stored.
struct Pnm {
  int width = 0, height = 0;
  std::vector<uint8_t> data;
};

inline Pnm readPnm(const std::string& path) {
  Pnm pnm;
  std::vector<uint8_t> bytes = readBytes(path);
  std::size_t at = 3;  // after "P5\n"
  auto number = [&]() {
    int value = 0;
    while (at < bytes.size() && (bytes[at] < '0' || bytes[at] > '9')) ++at;
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') value = value * 10 + (bytes[at++] - '0');
    return value;
  };
  bool grey = bytes.size() > 1 && bytes[1] == '5';
  pnm.width = number();
  pnm.height = number();
  if (grey) number();  // maxval
  ++at;                // the one white-space character before the data
  pnm.data.assign(bytes.begin() + long(at), bytes.end());
  return pnm;
}

// ---- a TIFF builder --------------------------------------------------------

struct Entry {
  uint16_t tag, type;
  uint32_t count;
  std::vector<uint8_t> field;  // exactly the 4 bytes of the value field
};

struct TiffBuilder {
  bool bigEndian = false;
  std::vector<uint8_t> bytes;

  explicit TiffBuilder(bool big) : bigEndian(big) {
    bytes = {uint8_t(big ? 'M' : 'I'), uint8_t(big ? 'M' : 'I')};
    put16(42);
    put32(0);  // directory offset, set by directoryHere
  }
  void put16(uint32_t v) {
    if (bigEndian) bytes.insert(bytes.end(), {uint8_t(v >> 8), uint8_t(v)});
    else bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8)});
  }
  void put32(uint32_t v) {
    if (bigEndian) bytes.insert(bytes.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    else bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
  }
  std::vector<uint8_t> short16(uint32_t v) const {
    std::vector<uint8_t> f = bigEndian ? std::vector<uint8_t>{uint8_t(v >> 8), uint8_t(v)} : std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)};
    return f;
  }
  // value fields in this file's byte order
  std::vector<uint8_t> shortField(uint32_t v, uint32_t second = 0) const {
    std::vector<uint8_t> f = short16(v), s = short16(second);
    f.insert(f.end(), s.begin(), s.end());
    return f;
  }
  std::vector<uint8_t> longField(uint32_t v) const {
    return bigEndian ? std::vector<uint8_t>{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}
                     : std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  }
  uint32_t here() const { return uint32_t(bytes.size()); }
  // writes the directory at the current end (pad to even first unless odd is wanted)
  void directory(const std::vector<Entry>& entries, uint32_t pointAt = 0) {
    uint32_t at = here();
    uint32_t offset = pointAt ? pointAt : at;
    std::vector<uint8_t> o = longField(offset);
    for (int i = 0; i < 4; ++i) bytes[4 + i] = o[i];
    put16(uint32_t(entries.size()));
    for (const Entry& e : entries) {
      put16(e.tag);
      put16(e.type);
      put32(e.count);
      bytes.insert(bytes.end(), e.field.begin(), e.field.end());
    }
    put32(0);
  }
};

}  // namespace imagetest
