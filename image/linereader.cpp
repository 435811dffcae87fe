// The image line reader: one fread of bytesPerRow bytes per row into
// app.rowBytes, then one conversion loop into the caller's line buffer, or,
// for the analysis of 8-bit and bilevel rows, straight into a packed binary
// row. Nothing is allocated; the only state between calls is the current
// strip.
//
// Speed: the 8-bit thresholding compares 16 bytes at a time and keeps their
// sign bits, 64 pixels a word; the bilevel rows only have the bits of each
// byte reversed. A 5100 x 7000 page from the page cache, one core
// (build/bench/bench_linereader): 8-bit rows into packed rows at about
// 4000 MP/s (into 16-bit lines 3200), bilevel ones at about 18000.
#include "image/linereader.h"

#include <array>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <nettle/sha2.h>

#include "core/bitrows.h"
#include "core/state.h"
#include "image/libtiffreader.h"
#include "image/memoryimage.h"
#include "image/rasterreader.h"
#include "platform/os/system.h"

namespace {

// Index into app.image.stripTable of the strip being read; -1 for a
// one-strip image (rows simply follow one another).
long currentStrip = -1;
uint64_t imageFileBytes = 0;
// Where the file stands, kept here so that a strip that starts where the
// last one ended needs no seek: a seek empties the stream's buffer, and
// files written with one row per strip would then cost two system calls a
// row.
uint64_t filePosition = 0;
// Rows read from a one-strip image, whose StripByteCounts bounds them.
uint32_t rowsOfSingleStrip = 0;
// The first row begins past the end of the file: no row can be read.
bool startsPastTheEnd = false;

// The stream's buffer: large enough that a page is read in a few hundred
// system calls, small beside the 16 MiB an analysis may use.
// One image is read at a time, so one static buffer serves every pass.
constexpr std::size_t readBufferBytes = 256 * 1024;
char readBuffer[readBufferBytes];

// The eight pixels of a 1-bit byte, leftmost (most significant bit) first:
// 1 where the bit is set.
constexpr std::array<std::array<uint16_t, 8>, 256> makeBitTable() {
  std::array<std::array<uint16_t, 8>, 256> table{};
  for (int b = 0; b < 256; ++b)
    for (int k = 0; k < 8; ++k) table[b][k] = uint16_t((b >> (7 - k)) & 1);
  return table;
}
constexpr auto bitTable = makeBitTable();

// The digest of the pass: bytes 0 to hashedUpTo - 1 are in it.
bool digestWanted = false;
sha256_ctx digestState;
sha256_ctx* digest = nullptr;  // nullptr: no digest in this pass
bool libtiffDigest = false;    // the pass is libtiff's and the digest was asked for
uint64_t hashedUpTo = 0;
// The scratch buffer of the bytes read only to be hashed.
constexpr std::size_t skipBufferBytes = 64 * 1024;
unsigned char skipBuffer[skipBufferBytes];

void endDigest() {
  digest = nullptr;
  libtiffDigest = false;
}

// The digest of a file libtiff read, in one sequential read of it.
bool digestWholeFile(const std::string& path) {
  std::FILE* file = openRegularFile(path, nullptr);
  if (file == nullptr) return false;
  digest = &digestState;
  sha256_init(digest);
  hashedUpTo = 0;
  std::size_t got;
  while ((got = std::fread(skipBuffer, 1, skipBufferBytes, file)) > 0) {
    sha256_update(digest, got, skipBuffer);
    hashedUpTo += got;
  }
  const bool whole = std::feof(file) && !std::ferror(file);
  std::fclose(file);
  return whole;
}

// Hashes what a read of got bytes from position at brought that is not yet
// in the digest (reads never start past hashedUpTo).
void hashRead(uint64_t at, const void* bytes, std::size_t got) {
  if (digest == nullptr || at + got <= hashedUpTo) return;
  const std::size_t skip = std::size_t(hashedUpTo - at);
  sha256_update(digest, got - skip, static_cast<const uint8_t*>(bytes) + skip);
  hashedUpTo = at + got;
}

bool seekTo(uint64_t offset) {
  if (offset == filePosition) return true;
  if (std::fseek(app.imageFile, static_cast<long>(offset), SEEK_SET) != 0) return false;
  filePosition = offset;
  return true;
}

// Reads and hashes from hashedUpTo up to offset (or the end of the file
// when offset is past it). false: the read failed before offset.
bool hashUpTo(uint64_t offset) {
  if (!seekTo(hashedUpTo)) return false;
  while (filePosition < offset) {
    const uint64_t wanted = offset - filePosition;
    const std::size_t chunk = wanted < skipBufferBytes ? std::size_t(wanted) : skipBufferBytes;
    const std::size_t got = std::fread(skipBuffer, 1, chunk, app.imageFile);
    hashRead(filePosition, skipBuffer, got);
    filePosition += got;
    if (got < chunk) return false;
  }
  return true;
}

bool positionAt(uint64_t offset) {
  if (app.imageFile == nullptr || offset > imageFileBytes) return false;
  // a digest reads over what it would skip
  if (digest != nullptr && offset > hashedUpTo) return hashUpTo(offset);
  return seekTo(offset);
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

// 16-bit samples (from libtiff, in the machine's byte order): brightness,
// inverted in a negative image as the 8-bit values are.
void convertWords(const uint8_t* __restrict bytes, uint32_t byteCount, uint16_t* __restrict line) {
  uint32_t values = app.image.width < byteCount / 2 ? app.image.width : byteCount / 2;
  const uint16_t flip = app.image.photometric != 0 ? 0x0000 : 0xFFFF;
  for (uint32_t j = 0; j < values; ++j) {
    uint16_t v;
    std::memcpy(&v, bytes + 2 * j, 2);
    line[j + 1] = uint16_t(v ^ flip);
  }
}

// ---- rows straight into packed binary rows ----------------------------------------

// Bit i of the result: whether byte i of the 64 from bytes, its bits
// flipped, lies in lo to lo + span.
inline uint64_t inRange64(const uint8_t* bytes, uint8_t flip, uint8_t lo, uint8_t span) {
  uint64_t mask = 0;
#if defined(__SSE2__)
  const __m128i flips = _mm_set1_epi8(char(flip));
  const __m128i los = _mm_set1_epi8(char(lo));
  const __m128i spans = _mm_set1_epi8(char(span));
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k)), flips);
    const __m128i above = _mm_sub_epi8(v, los);  // v - lo, wrapping below lo to the top
    const __m128i in = _mm_cmpeq_epi8(_mm_min_epu8(above, spans), above);
    mask |= uint64_t(uint32_t(_mm_movemask_epi8(in)) & 0xFFFF) << (16 * k);
  }
#else
  for (int i = 0; i < 64; ++i) mask |= uint64_t(uint8_t(uint8_t(bytes[i] ^ flip) - lo) <= span) << i;
#endif
  return mask;
}

// The bits of eight stored bytes, most significant first, as a word whose
// bit i is the stored row's bit i (bits reversed within each byte).
inline uint64_t pixelOrder64(const uint8_t* bytes) {
  uint64_t x;
  std::memcpy(&x, bytes, sizeof x);
  x = ((x >> 1) & 0x5555555555555555ull) | ((x & 0x5555555555555555ull) << 1);
  x = ((x >> 2) & 0x3333333333333333ull) | ((x & 0x3333333333333333ull) << 2);
  return ((x >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((x & 0x0F0F0F0F0F0F0F0Full) << 4);
}

// The bits of pixels at to at + n - 1 of a stored row of `stored` pixels
// through word, which takes 64 pixels from bytesPer64 bytes of it (64 for
// 8-bit rows, 8 for bilevel ones). Where the row ends, the pixels left are
// read from a copy padded with zero bytes, and those past the row (a row
// shorter than the width) are background.
template <typename Word>
uint64_t storedPixels(const uint8_t* bytes, uint32_t bytesPer64, uint32_t stored, uint32_t at, uint32_t n,
                      Word word) {
  const uint8_t* from = bytes + std::size_t(at / 64) * bytesPer64;
  if (n == 64 && at + 64 <= stored) return word(from);
  const uint32_t inRow = stored <= at ? 0 : stored - at < n ? stored - at : n;
  uint8_t tail[64] = {};
  std::memcpy(tail, from, bytesPer64 == 64 ? inRow : (inRow + 7) / 8);
  const uint64_t bits = word(tail);
  return inRow == 64 ? bits : bits & ((uint64_t(1) << inRow) - 1);
}

}  // namespace

bool beginImagePass() {
  closeImageFile();
  if (app.image.reader == readerLibtiff) {
    // libtiff decodes from its own mapping of the file: its digest is
    // taken from the file when the pass is finished
    libtiffDigest = digestWanted;
    return beginLibtiffPass();
  }
  if (app.image.reader == readerRaster) {
    libtiffDigest = digestWanted;  // libpng and libjpeg read the file themselves too
    return beginRasterPass();
  }
  if (app.image.reader == readerMemory) return beginMemoryPass();  // no file, no digest
  app.imageFile = openRegularFile(app.imageFileName, nullptr);
  if (app.imageFile == nullptr) return false;
  std::setvbuf(app.imageFile, readBuffer, _IOFBF, readBufferBytes);
  imageFileBytes = fileSize(app.imageFile);
  filePosition = 0;
  rowsOfSingleStrip = 0;
  hashedUpTo = 0;
  if (digestWanted) {
    digest = &digestState;
    sha256_init(digest);
  }
  // rows that would begin past the end are missing rows, as in a file cut
  // short: the pass reads none, and its owner reports how many it found
  startsPastTheEnd = app.image.headerBytes > imageFileBytes;
  if (!startsPastTheEnd && !positionAt(app.image.headerBytes)) {
    closeImageFile();
    return false;
  }
  for (StripEntry& s : app.image.stripTable) s.rowsRead = 0;
  currentStrip = app.image.stripTable.empty() ? -1 : 0;
  return true;
}

// The rows of a strip: its RowsPerStrip, or, when the file gives none (the
// default of every row in one strip), as many as its byte count holds.
static uint64_t stripRows(const StripEntry& strip) {
  const uint32_t bytesPerRow = app.image.bytesPerRow;
  if (strip.rowsPerStrip == UINT32_MAX && strip.byteCount != 0 && bytesPerRow != 0)
    return strip.byteCount / bytesPerRow;
  return strip.rowsPerStrip;
}

// Moves to the next strip when the current one is used up, then reads one
// stored row into app.rowBytes. false: no whole row could be read.
static bool readRawRow() {
  ImageInfo& im = app.image;
  if (im.reader == readerLibtiff) {
    return app.rowBytes != nullptr && im.bytesPerRow <= app.rowBytesSize && readLibtiffRow(app.rowBytes);
  }
  if (im.reader == readerRaster) {
    return app.rowBytes != nullptr && im.bytesPerRow <= app.rowBytesSize && readRasterRow(app.rowBytes);
  }
  if (im.reader == readerMemory) {
    return app.rowBytes != nullptr && im.bytesPerRow <= app.rowBytesSize && readMemoryRow(app.rowBytes);
  }
  if (app.imageFile == nullptr || startsPastTheEnd) return false;

  // strip change: past the last strip, rows are read on from where the file stands
  uint32_t stripBytes = im.stripBytes;  // what the strip holds, 0 when the file does not say
  uint64_t rowsOfStrip = ++rowsOfSingleStrip;
  if (currentStrip >= 0 && std::size_t(currentStrip) < im.stripTable.size()) {
    StripEntry* strip = &im.stripTable[currentStrip];
    ++strip->rowsRead;
    if (strip->rowsRead > stripRows(*strip) && std::size_t(currentStrip) + 1 < im.stripTable.size()) {
      strip->rowsRead = 0;
      ++currentStrip;
      strip = &im.stripTable[currentStrip];
      ++strip->rowsRead;
      if (!positionAt(strip->offset)) {
        showNotice(noticeDataError, 1, 1);
        return false;
      }
    }
    stripBytes = strip->byteCount;
    rowsOfStrip = strip->rowsRead;
  }
  // a strip's rows stop at its byte count: a strip too short for its rows
  // is a file cut short, and what follows it (often the directory) is no row
  if (stripBytes != 0 && rowsOfStrip * im.bytesPerRow > stripBytes) return false;

  // rowBytes was sized for bytesPerRow when the image was opened; a row
  // that no longer fits it is not read
  if (app.rowBytes == nullptr || im.bytesPerRow > app.rowBytesSize) return false;
  const std::size_t got = std::fread(app.rowBytes, 1, im.bytesPerRow, app.imageFile);
  hashRead(filePosition, app.rowBytes, got);
  filePosition += got;
  return got == im.bytesPerRow;
}

bool readImageLine(uint16_t* line) {
  if (!readRawRow()) return false;
  const ImageInfo& im = app.image;
  switch (im.bitsPerSample) {
    case 1: convertBits(app.rowBytes, im.bytesPerRow, line); break;
    case 4: convertNibbles(app.rowBytes, im.bytesPerRow, line); break;
    case 8: convertBytes(app.rowBytes, im.bytesPerRow, line); break;
    case 16:  // in the machine's byte order only as libtiff and libpng deliver them
      if (im.reader != readerOwn) convertWords(app.rowBytes, im.bytesPerRow, line);
      break;
    default: break;  // consumed, not converted
  }
  return true;
}

bool binaryRowsDirect() { return app.image.bitsPerSample == 8 || app.image.bitsPerSample == 1; }

bool readBinaryRow(uint64_t* row, uint16_t lower, uint16_t upper) {
  if (!binaryRowsDirect() || !readRawRow()) return false;
  const ImageInfo& im = app.image;
  const uint8_t* bytes = app.rowBytes;
  if (im.bitsPerSample == 1) {
    // a set bit is black in a negative image; in a positive one a clear bit is
    const uint64_t flip = im.photometric == 0 ? 0 : ~uint64_t(0);
    auto word = [flip](const uint8_t* b) { return pixelOrder64(b) ^ flip; };
    const uint64_t stored = uint64_t(im.bytesPerRow) * 8;
    const uint32_t pixels = stored < im.width ? uint32_t(stored) : im.width;
    fillBitRow(im.width, row, [&](uint32_t at, uint32_t n) { return storedPixels(bytes, 8, pixels, at, n, word); });
    return true;
  }
  if (lower > 255 || lower > upper) {  // no byte value lies in the range
    clearBits(row, im.width);
    return true;
  }
  // a negative image stores 255 - brightness, which is the byte with every bit flipped
  const uint8_t flip = im.photometric != 0 ? 0x00 : 0xFF;
  const uint8_t lo = uint8_t(lower);
  const uint8_t span = uint8_t((upper > 255 ? 255 : upper) - lower);
  auto word = [=](const uint8_t* b) { return inRange64(b, flip, lo, span); };
  const uint32_t pixels = im.bytesPerRow < im.width ? im.bytesPerRow : im.width;
  fillBitRow(im.width, row, [&](uint32_t at, uint32_t n) { return storedPixels(bytes, 64, pixels, at, n, word); });
  return true;
}

void closeImageFile() {
  endLibtiffPass();
  endRasterPass();
  endDigest();
  if (app.imageFile != nullptr) std::fclose(app.imageFile);
  app.imageFile = nullptr;
}

void requestImageDigest(bool wanted) { digestWanted = wanted; }

namespace {

std::string hexDigits(const uint8_t* value, std::size_t bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < bytes; ++i) {
    hex += digits[value[i] >> 4];
    hex += digits[value[i] & 0x0F];
  }
  return hex;
}

}  // namespace

std::string digestOfText(const std::string& text) {
  sha256_ctx state;
  sha256_init(&state);
  sha256_update(&state, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
  uint8_t value[SHA256_DIGEST_SIZE];
  sha256_digest(&state, SHA256_DIGEST_SIZE, value);
  return hexDigits(value, SHA256_DIGEST_SIZE);
}

std::string digestOfBytes(std::FILE* file, uint64_t from, uint64_t bytes) {
  if (file == nullptr || std::fseek(file, long(from), SEEK_SET) != 0) return "";
  sha256_ctx state;
  sha256_init(&state);
  unsigned char buffer[16384];
  while (bytes > 0) {
    const std::size_t want = bytes < sizeof buffer ? std::size_t(bytes) : sizeof buffer;
    if (std::fread(buffer, 1, want, file) != want) return "";
    sha256_update(&state, want, buffer);
    bytes -= want;
  }
  uint8_t value[SHA256_DIGEST_SIZE];
  sha256_digest(&state, SHA256_DIGEST_SIZE, value);
  return hexDigits(value, SHA256_DIGEST_SIZE);
}

std::string digestOfFile(const std::string& path) {
  std::FILE* file = openRegularFile(path, nullptr);
  if (file == nullptr) return "";
  sha256_ctx state;
  sha256_init(&state);
  unsigned char buffer[16384];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) sha256_update(&state, got, buffer);
  const bool whole = std::feof(file) && !std::ferror(file);
  std::fclose(file);
  if (!whole) return "";
  uint8_t value[SHA256_DIGEST_SIZE];
  sha256_digest(&state, SHA256_DIGEST_SIZE, value);
  return hexDigits(value, SHA256_DIGEST_SIZE);
}

bool finishImageDigest(std::string* hex, uint64_t* bytes) {
  bool whole = false;
  if (libtiffDigest) {
    whole = digestWholeFile(app.imageFileName);
    if (digest == nullptr) return false;
  } else {
    if (digest == nullptr || app.imageFile == nullptr) return false;
    // the rest of the file, to its real end (the size may have been read short)
    whole = hashUpTo(UINT64_MAX) || (std::feof(app.imageFile) && !std::ferror(app.imageFile));
  }
  uint8_t value[SHA256_DIGEST_SIZE];
  sha256_digest(digest, SHA256_DIGEST_SIZE, value);
  endDigest();
  if (!whole) return false;
  *hex = hexDigits(value, SHA256_DIGEST_SIZE);
  if (bytes != nullptr) *bytes = hashedUpTo;
  return true;
}
