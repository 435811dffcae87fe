// The binary TIFF writer: a constant 186-byte little-endian template with
// the image's size, resolution, strip byte count and unit written into a
// copy, then the rows, each packed 8 pixels to a byte, leftmost pixel in
// the most significant bit, 1 for an object pixel (WhiteIsZero, so objects
// show black).
//
// Memory: one static block of packBytes bytes, reused for every row (a
// wide row is packed and written in several pieces); nothing is allocated.
#include "image/tiffwriter.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/state.h"
#include "platform/os/system.h"

namespace {

constexpr std::size_t headerSize = 186;

// Offsets of the values that change, inside the template.
constexpr std::size_t xNumeratorAt = 8, xDenominatorAt = 12, yNumeratorAt = 16, yDenominatorAt = 20;
constexpr std::size_t entriesAt = 26;
constexpr std::size_t valueAt(int entry) { return entriesAt + 12 * entry + 8; }
enum : int { entryWidth = 1, entryHeight = 2, entryRowsPerStrip = 8, entryByteCounts = 9, entryUnit = 12 };

struct TemplateEntry {
  uint16_t tag, type;
  uint32_t count, value;
};

// The 13 directory entries in tag order; 0 stands for a value set per image.
constexpr TemplateEntry entries[13] = {
    {254, 4, 1, 0},    // NewSubfileType
    {256, 3, 1, 0},    // ImageWidth
    {257, 3, 1, 0},    // ImageLength
    {258, 3, 1, 1},    // BitsPerSample
    {259, 3, 1, 1},    // Compression: none
    {262, 3, 1, 0},    // PhotometricInterpretation: WhiteIsZero, a 1 bit is black
    {273, 3, 1, 186},  // StripOffsets: the rows follow the header
    {277, 3, 1, 1},    // SamplesPerPixel
    {278, 3, 1, 0},    // RowsPerStrip: height, one strip
    {279, 4, 1, 0},    // StripByteCounts
    {282, 5, 1, 8},    // XResolution at offset 8
    {283, 5, 1, 16},   // YResolution at offset 16
    {296, 3, 1, 0},    // ResolutionUnit: 3 centimetre, 1 none
};

void put16(uint8_t* at, uint32_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

constexpr std::array<uint8_t, headerSize> makeTemplate() {
  std::array<uint8_t, headerSize> t{};
  t[0] = 'I';
  t[1] = 'I';
  t[2] = 42;
  t[4] = 24;  // the directory follows the two resolutions
  t[24] = 13;
  for (int i = 0; i < 13; ++i) {
    std::size_t at = entriesAt + 12 * i;
    t[at] = uint8_t(entries[i].tag);
    t[at + 1] = uint8_t(entries[i].tag >> 8);
    t[at + 2] = uint8_t(entries[i].type);
    t[at + 4] = uint8_t(entries[i].count);
    t[at + 8] = uint8_t(entries[i].value);  // every constant value fits one byte
  }
  // bytes 182 to 185: no next directory
  return t;
}
constexpr auto headerTemplate = makeTemplate();

// SHORT fields cannot hold more; the program refuses such images earlier.
uint32_t asShort(uint32_t value) { return value > 0xFFFF ? 0xFFFF : value; }

uint32_t hundredths(double resolution) {
  double scaled = std::round(resolution * 100.0);
  if (!(scaled > 0.0)) return 0;
  if (scaled > 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(scaled);
}

constexpr std::size_t packBytes = 4096;  // a 32759-pixel row in one piece
uint8_t packed[packBytes];

}  // namespace

void buildTiffHeader(uint8_t header[186], uint32_t width, uint32_t height, double xResolution,
                     double yResolution, bool centimetres) {
  std::memcpy(header, headerTemplate.data(), headerSize);
  uint64_t rowBytes = (uint64_t(width) + 7) / 8;
  uint64_t stripBytes = rowBytes * height;
  put16(header + valueAt(entryWidth), asShort(width));
  put16(header + valueAt(entryHeight), asShort(height));
  put16(header + valueAt(entryRowsPerStrip), asShort(height));
  put32(header + valueAt(entryByteCounts), stripBytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(stripBytes));
  put16(header + valueAt(entryUnit), centimetres ? 3 : 1);
  put32(header + xNumeratorAt, hundredths(xResolution));
  put32(header + xDenominatorAt, 100);
  put32(header + yNumeratorAt, hundredths(yResolution));
  put32(header + yDenominatorAt, 100);
}

namespace {

// The header for app.image with `height` rows.
void headerOfImage(uint8_t header[headerSize], uint32_t height) {
  const ImageInfo& im = app.image;
  buildTiffHeader(header, im.width, height, im.xResolution, im.yResolution, im.resolutionUnit == "cm");
}

int errorOr(int fallback) { return errno != 0 ? errno : fallback; }

}  // namespace

namespace {

// Writes the header for app.image to an open file. 0 or the error number.
int putHeader(std::FILE* file) {
  uint8_t header[headerSize];
  headerOfImage(header, app.image.height);
  errno = 0;
  return std::fwrite(header, 1, headerSize, file) == headerSize ? 0 : errorOr(EIO);
}

}  // namespace

int writeTiffHeader(const std::string& path) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return errorOr(EIO);
  int error = putHeader(file);
  errno = 0;
  if (std::fclose(file) != 0 && error == 0) error = errorOr(EIO);
  return error;
}

int openTiffForRows(const std::string& path, std::FILE** file, TiffOpening how) {
  int error = 0;
  errno = 0;
  *file = how == tiffNewFile ? createNewFile(path, &error) : std::fopen(path.c_str(), "wb");
  if (*file == nullptr) return error != 0 ? error : errorOr(EIO);
  error = putHeader(*file);
  errno = 0;
  if (error == 0 && std::fflush(*file) != 0) error = errorOr(EIO);  // a full disk says so at once
  if (error == 0) return 0;
  // the file made here goes again
  std::fclose(*file);
  *file = nullptr;
  removeRegularFile(path);
  return error;
}

int closeTiffRows(std::FILE** file, uint32_t rows) {
  int error = rows < app.image.height ? shortenTiff(*file, rows) : 0;
  errno = 0;
  if (error == 0 && std::fflush(*file) != 0) error = errorOr(EIO);
  errno = 0;
  const int failed = std::fclose(*file);
  *file = nullptr;
  if (failed != 0 && error == 0) error = errorOr(EIO);
  return error;
}

int shortenTiff(std::FILE* tiff, uint32_t rows) {
  uint8_t header[headerSize];
  headerOfImage(header, rows);
  errno = 0;
  if (tiff == nullptr || std::fflush(tiff) != 0 || std::fseek(tiff, 0, SEEK_SET) != 0 ||
      std::fwrite(header, 1, headerSize, tiff) != headerSize || std::fflush(tiff) != 0)
    return errorOr(EIO);
  return 0;
}

namespace {

// A byte with its bits in the reverse order.
constexpr std::array<uint8_t, 256> makeReversed() {
  std::array<uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b)
    for (int k = 0; k < 8; ++k)
      if (b & (1 << k)) table[std::size_t(b)] |= uint8_t(0x80 >> k);
  return table;
}
constexpr auto reversed = makeReversed();

}  // namespace

int writeTiffBits(std::FILE* tiff, const uint64_t* row) {
  const uint32_t width = app.image.width;
  const uint32_t rowBytes = (width + 7) / 8;
  uint32_t done = 0;  // bytes of the row written so far
  while (done < rowBytes) {
    uint32_t piece = rowBytes - done < packBytes ? rowBytes - done : uint32_t(packBytes);
    for (uint32_t j = 0; j < piece; ++j) {
      // columns first to first + 7, the first in the most significant bit;
      // the row's bits past the width are 0
      const uint32_t first = 8 * (done + j) + 1;
      const uint32_t shift = first & 63;
      uint64_t bits = row[first >> 6] >> shift;
      if (shift > 56) bits |= row[(first >> 6) + 1] << (64 - shift);
      packed[j] = reversed[bits & 0xFF];
    }
    errno = 0;
    if (tiff == nullptr || std::fwrite(packed, 1, piece, tiff) != piece) return errorOr(EIO);
    done += piece;
  }
  return 0;
}
