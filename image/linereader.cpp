// The image line reader: one fread of bytesPerRow bytes per row into
// app.rowBytes, then one conversion loop into the caller's line buffer.
// Nothing is allocated; the only state between calls is the current strip.
//
// Speed: the 8-bit loop widens 16 bytes at a time. A full pass over a
// 5100 x 7000 8-bit page runs at about 1500 megapixels per second, where
// plain freads of the same rows reach about 2500 (the rest is the store of
// the 16-bit values); the same page at 1 bit runs at about 6000. Measured
// on one core with build/bench/bench_linereader --benchmark_repetitions=3.
#include "image/linereader.h"

#include <array>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/state.h"
#include "platform/system.h"

namespace {

// Index into app.image.stripTable of the strip being read; -1 for a
// one-strip image (rows simply follow one another).
long currentStrip = -1;
uint64_t imageFileBytes = 0;

// The eight pixels of a 1-bit byte, leftmost (most significant bit) first:
// 1 where the bit is set.
constexpr std::array<std::array<uint16_t, 8>, 256> makeBitTable() {
  std::array<std::array<uint16_t, 8>, 256> table{};
  for (int b = 0; b < 256; ++b)
    for (int k = 0; k < 8; ++k) table[b][k] = uint16_t((b >> (7 - k)) & 1);
  return table;
}
constexpr auto bitTable = makeBitTable();

bool positionAt(uint64_t offset) {
  if (app.imageFile == nullptr || offset > imageFileBytes) return false;
  return std::fseek(app.imageFile, static_cast<long>(offset), SEEK_SET) == 0;
}

// A line buffer holds width + 10 values; the conversions never write past
// index width + 9, whatever bytesPerRow the user has declared.
uint64_t lastIndex() { return uint64_t(app.image.width) + lineBufferMargin - 1; }

void convertBits(const uint8_t* __restrict bytes, uint32_t byteCount, uint16_t* __restrict line) {
  // a set bit is black in a negative image; in a positive one a clear bit is
  uint8_t flip = app.image.photometric == 0 ? 0x00 : 0xFF;
  uint64_t values = uint64_t(byteCount) * 8;
  if (values > lastIndex()) values = lastIndex();
  uint32_t whole = static_cast<uint32_t>(values / 8);
  uint16_t* out = line + 1;
  for (uint32_t b = 0; b < whole; ++b, out += 8) std::memcpy(out, bitTable[bytes[b] ^ flip].data(), 8 * sizeof(uint16_t));
  for (uint32_t k = 0; k < values % 8; ++k) out[k] = bitTable[bytes[whole] ^ flip][k];
}

void convertNibbles(const uint8_t* __restrict bytes, uint32_t byteCount, uint16_t* __restrict line) {
  // the stored nibble is darkness in a negative image; a positive one is turned round
  uint8_t flip = app.image.photometric == 1 ? 0x0F : 0x00;
  uint64_t values = uint64_t(byteCount) * 2;
  if (values > lastIndex()) values = lastIndex();
  for (uint64_t j = 0; j < values; ++j) {
    uint8_t byte = bytes[j / 2];
    uint8_t nibble = (j % 2 == 0) ? byte >> 4 : byte & 0x0F;
    line[j + 1] = uint16_t(nibble ^ flip);
  }
}

void convertBytes(const uint8_t* __restrict bytes, uint32_t byteCount, uint16_t* __restrict line) {
  uint32_t values = app.image.width < byteCount ? app.image.width : byteCount;
  uint16_t* __restrict out = line + 1;
  // a negative image stores 255 - brightness, which is the byte with every bit flipped
  const uint8_t flip = app.image.photometric != 0 ? 0x00 : 0xFF;
  uint32_t j = 0;
#if defined(__SSE2__)
  // 16 pixels at a time: widening the bytes with zeros gives the 16-bit values
  const __m128i zero = _mm_setzero_si128();
  const __m128i flips = _mm_set1_epi8(char(flip));
  for (; j + 16 <= values; j += 16) {
    __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + j)), flips);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j + 8), _mm_unpackhi_epi8(v, zero));
  }
#endif
  for (; j < values; ++j) out[j] = uint16_t(bytes[j] ^ flip);
}

}  // namespace

bool beginImagePass() {
  closeImageFile();
  app.imageFile = std::fopen(app.imageFileName.c_str(), "rb");
  if (app.imageFile == nullptr) return false;
  imageFileBytes = fileSize(app.imageFile);
  if (!positionAt(app.image.headerBytes)) {
    closeImageFile();
    return false;
  }
  for (StripEntry& s : app.image.stripTable) s.rowsRead = 0;
  currentStrip = app.image.stripTable.empty() ? -1 : 0;
  return true;
}

bool readImageLine(uint16_t* line) {
  ImageInfo& im = app.image;
  if (app.imageFile == nullptr) return false;

  // strip change: past the last strip, rows are read on from where the file stands
  if (currentStrip >= 0 && std::size_t(currentStrip) < im.stripTable.size()) {
    StripEntry* strip = &im.stripTable[currentStrip];
    ++strip->rowsRead;
    if (strip->rowsRead > strip->rowsPerStrip && std::size_t(currentStrip) + 1 < im.stripTable.size()) {
      strip->rowsRead = 0;
      ++currentStrip;
      strip = &im.stripTable[currentStrip];
      ++strip->rowsRead;
      if (!positionAt(strip->offset)) {
        showNotice(noticeDataError, 1, 1);
        return false;
      }
    }
  }

  // rowBytes was sized for bytesPerRow when the image was opened; a row
  // that no longer fits it is not read
  if (app.rowBytes == nullptr || im.bytesPerRow > app.rowBytesSize) return false;
  if (std::fread(app.rowBytes, 1, im.bytesPerRow, app.imageFile) != im.bytesPerRow) return false;

  switch (im.bitsPerSample) {
    case 1: convertBits(app.rowBytes, im.bytesPerRow, line); break;
    case 4: convertNibbles(app.rowBytes, im.bytesPerRow, line); break;
    case 8: convertBytes(app.rowBytes, im.bytesPerRow, line); break;
    default: break;  // consumed, not converted
  }
  return true;
}

void closeImageFile() {
  if (app.imageFile != nullptr) std::fclose(app.imageFile);
  app.imageFile = nullptr;
}
