// The image line reader: one row per call from the pass's reader into
// pass.rowBytes, then one conversion loop into the caller's line buffer, or,
// for the analysis of 8-bit and bilevel rows, straight into a packed binary
// row. Nothing is allocated per row; the state between calls (the stream,
// the current strip, the digest) is the pass's.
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
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <nettle/sha2.h>

#include "core/bitrows.h"
#include "core/notices.h"
#include "image/libtiffreader.h"
#include "image/memoryimage.h"
#include "image/rasterreader.h"
#include "platform/os/system.h"

namespace {

// The eight pixels of a 1-bit byte, leftmost (most significant bit) first:
// 1 where the bit is set.
constexpr std::array<std::array<uint16_t, 8>, 256> makeBitTable() {
  std::array<std::array<uint16_t, 8>, 256> table{};
  for (int b = 0; b < 256; ++b)
    for (int k = 0; k < 8; ++k) table[b][k] = uint16_t((b >> (7 - k)) & 1);
  return table;
}
constexpr auto bitTable = makeBitTable();

// The scratch buffer of the bytes read only to be hashed.
constexpr std::size_t skipBufferBytes = 64 * 1024;

}  // namespace

// The digest of a pass: bytes 0 to hashedUpTo - 1 are in it.
struct RowDigest {
  sha256_ctx state;
  // the reader's library reads the file itself: the digest is taken in one
  // sequential read of the file when the pass is finished
  bool afterThePass = false;
  uint64_t hashedUpTo = 0;
  unsigned char skipped[skipBufferBytes];
};

void RowDigestDeleter::operator()(RowDigest* digest) const { delete digest; }

namespace {

// The digest of a file a library read, in one sequential read of it.
bool digestWholeFile(const std::string& path, RowDigest& d) {
  std::FILE* file = openRegularFile(path, nullptr);
  if (file == nullptr) return false;
  sha256_init(&d.state);
  d.hashedUpTo = 0;
  std::size_t got;
  while ((got = std::fread(d.skipped, 1, skipBufferBytes, file)) > 0) {
    sha256_update(&d.state, got, d.skipped);
    d.hashedUpTo += got;
  }
  const bool whole = std::feof(file) && !std::ferror(file);
  std::fclose(file);
  return whole;
}

// Hashes what a read of got bytes from position at brought that is not yet
// in the digest (reads never start past hashedUpTo).
void hashRead(RowReading& r, uint64_t at, const void* bytes, std::size_t got) {
  RowDigest* d = r.digest.get();
  if (d == nullptr || d->afterThePass || at + got <= d->hashedUpTo) return;
  const std::size_t skip = std::size_t(d->hashedUpTo - at);
  sha256_update(&d->state, got - skip, static_cast<const uint8_t*>(bytes) + skip);
  d->hashedUpTo = at + got;
}

bool seekTo(RowReading& r, uint64_t offset) {
  if (offset == r.position) return true;
  if (std::fseek(r.file, static_cast<long>(offset), SEEK_SET) != 0) return false;
  r.position = offset;
  return true;
}

// Reads and hashes from hashedUpTo up to offset (or the end of the file
// when offset is past it). false: the read failed before offset.
bool hashUpTo(RowReading& r, uint64_t offset) {
  RowDigest& d = *r.digest;
  if (!seekTo(r, d.hashedUpTo)) return false;
  while (r.position < offset) {
    const uint64_t wanted = offset - r.position;
    const std::size_t chunk = wanted < skipBufferBytes ? std::size_t(wanted) : skipBufferBytes;
    const std::size_t got = std::fread(d.skipped, 1, chunk, r.file);
    hashRead(r, r.position, d.skipped, got);
    r.position += got;
    if (got < chunk) return false;
  }
  return true;
}

bool positionAt(RowReading& r, uint64_t offset) {
  if (r.file == nullptr || offset > r.fileBytes) return false;
  // a digest reads over what it would skip
  if (r.digest != nullptr && offset > r.digest->hashedUpTo) return hashUpTo(r, offset);
  return seekTo(r, offset);
}

// A line buffer holds width + 10 values; the conversions never write past
// index width + 9, whatever bytesPerRow the user has declared.
uint64_t lastIndex(const ImageInfo& im) { return uint64_t(im.width) + lineBufferMargin - 1; }

void convertBits(const ImageInfo& im, const uint8_t* __restrict bytes, uint32_t byteCount, uint16_t* __restrict line) {
  // a set bit is black in a negative image; in a positive one a clear bit is
  uint8_t flip = im.photometric == 0 ? 0x00 : 0xFF;
  uint64_t values = uint64_t(byteCount) * 8;
  if (values > lastIndex(im)) values = lastIndex(im);
  uint32_t whole = static_cast<uint32_t>(values / 8);
  uint16_t* out = line + 1;
  for (uint32_t b = 0; b < whole; ++b, out += 8) std::memcpy(out, bitTable[bytes[b] ^ flip].data(), 8 * sizeof(uint16_t));
  for (uint32_t k = 0; k < values % 8; ++k) out[k] = bitTable[bytes[whole] ^ flip][k];
}

void convertNibbles(const ImageInfo& im, const uint8_t* __restrict bytes, uint32_t byteCount, uint16_t* __restrict line) {
  // the stored nibble is darkness in a negative image; a positive one is turned round
  uint8_t flip = im.photometric == 1 ? 0x0F : 0x00;
  uint64_t values = uint64_t(byteCount) * 2;
  if (values > lastIndex(im)) values = lastIndex(im);
  for (uint64_t j = 0; j < values; ++j) {
    uint8_t byte = bytes[j / 2];
    uint8_t nibble = (j % 2 == 0) ? byte >> 4 : byte & 0x0F;
    line[j + 1] = uint16_t(nibble ^ flip);
  }
}

void convertBytes(const ImageInfo& im, const uint8_t* __restrict bytes, uint32_t byteCount, uint16_t* __restrict line) {
  uint32_t values = im.width < byteCount ? im.width : byteCount;
  uint16_t* __restrict out = line + 1;
  // a negative image stores 255 - brightness, which is the byte with every bit flipped
  const uint8_t flip = im.photometric != 0 ? 0x00 : 0xFF;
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
void convertWords(const ImageInfo& im, const uint8_t* __restrict bytes, uint32_t byteCount, uint16_t* __restrict line) {
  uint32_t values = im.width < byteCount / 2 ? im.width : byteCount / 2;
  const uint16_t flip = im.photometric != 0 ? 0x0000 : 0xFFFF;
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

namespace {

// ---- the own reader: uncompressed strips, read with the stream -------------------

bool beginOwnRows(ImagePass& pass) {
  RowReading& r = pass.reading;
  r.file = openRegularFile(pass.fileName, nullptr);
  if (r.file == nullptr) return false;
  if (r.streamBuffer == nullptr) r.streamBuffer.reset(new (std::nothrow) StreamBuffer);
  if (r.streamBuffer != nullptr) std::setvbuf(r.file, r.streamBuffer->bytes, _IOFBF, sizeof r.streamBuffer->bytes);
  r.fileBytes = fileSize(r.file);
  r.position = 0;
  r.rowsOfSingleStrip = 0;
  // rows that would begin past the end are missing rows, as in a file cut
  // short: the pass reads none, and its owner reports how many it found
  r.startsPastTheEnd = pass.image.headerBytes > r.fileBytes;
  if (!r.startsPastTheEnd && !positionAt(r, pass.image.headerBytes)) return false;
  for (StripEntry& s : pass.image.stripTable) s.rowsRead = 0;
  r.currentStrip = pass.image.stripTable.empty() ? -1 : 0;
  return true;
}

// The rows of a strip: its RowsPerStrip, or, when the file gives none (the
// default of every row in one strip), as many as its byte count holds.
uint64_t stripRows(const StripEntry& strip, uint32_t bytesPerRow) {
  if (strip.rowsPerStrip == UINT32_MAX && strip.byteCount != 0 && bytesPerRow != 0)
    return strip.byteCount / bytesPerRow;
  return strip.rowsPerStrip;
}

// Moves to the next strip when the current one is used up, then reads one
// stored row into pass.rowBytes. false: no whole row could be read.
bool readOwnRow(ImagePass& pass) {
  ImageInfo& im = pass.image;
  RowReading& r = pass.reading;
  if (r.file == nullptr || r.startsPastTheEnd) return false;

  // strip change: past the last strip, rows are read on from where the file stands
  uint32_t stripBytes = im.stripBytes;  // what the strip holds, 0 when the file does not say
  uint64_t rowsOfStrip = ++r.rowsOfSingleStrip;
  if (r.currentStrip >= 0 && std::size_t(r.currentStrip) < im.stripTable.size()) {
    StripEntry* strip = &im.stripTable[r.currentStrip];
    ++strip->rowsRead;
    if (strip->rowsRead > stripRows(*strip, im.bytesPerRow) && std::size_t(r.currentStrip) + 1 < im.stripTable.size()) {
      strip->rowsRead = 0;
      ++r.currentStrip;
      strip = &im.stripTable[r.currentStrip];
      ++strip->rowsRead;
      if (!positionAt(r, strip->offset)) {
        showNotice(noticeDataError, 1, 1);
        pass.imageOk = false;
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
  if (pass.rowBytes == nullptr || im.bytesPerRow > pass.rowBytesSize) return false;
  const std::size_t got = std::fread(pass.rowBytes, 1, im.bytesPerRow, r.file);
  hashRead(r, r.position, pass.rowBytes, got);
  r.position += got;
  return got == im.bytesPerRow;
}

void endOwnRows(ImagePass& pass) {
  if (pass.reading.file != nullptr) std::fclose(pass.reading.file);
  pass.reading.file = nullptr;
}

// ---- the libraries' readers: the decoders' own passes, wrapped ----------------------

// A row delivered by a library fits rowBytes as the image was opened.
bool rowFits(const ImagePass& pass) { return pass.rowBytes != nullptr && pass.image.bytesPerRow <= pass.rowBytesSize; }

bool beginLibtiffRows(ImagePass& pass) { return beginLibtiffPass(pass.fileName, pass.colorChannel, pass.image); }
bool readLibtiffRows(ImagePass& pass) { return rowFits(pass) && readLibtiffRow(pass.rowBytes); }
void endLibtiffRows(ImagePass&) { endLibtiffPass(); }

bool beginRasterRows(ImagePass& pass) { return beginRasterPass(pass.fileName, pass.colorChannel, pass.image); }
bool readRasterRows(ImagePass& pass) { return rowFits(pass) && readRasterRow(pass.rowBytes); }
void endRasterRows(ImagePass&) { endRasterPass(); }

// An image drawn in memory: no file, so no digest (the own reader's, with
// no file open, gives none).
bool beginMemoryRows(ImagePass&) { return beginMemoryPass(); }
bool readMemoryRows(ImagePass& pass) { return rowFits(pass) && readMemoryRow(pass.rowBytes); }
void endMemoryRows(ImagePass&) {}

constexpr RowReader ownReader{"own", beginOwnRows, readOwnRow, endOwnRows, false};
constexpr RowReader libtiffReader{"libtiff", beginLibtiffRows, readLibtiffRows, endLibtiffRows, true};
constexpr RowReader rasterReader{"libpng/libjpeg", beginRasterRows, readRasterRows, endRasterRows, true};
constexpr RowReader memoryReader{"memory", beginMemoryRows, readMemoryRows, endMemoryRows, false};

// The next stored row into pass.rowBytes, through the pass's reader.
bool readRawRow(ImagePass& pass) {
  const RowReader* reader = pass.reading.reader;
  return reader != nullptr && reader->readRow(pass);
}

}  // namespace

const RowReader& rowReaderOf(ImageReader reader) {
  switch (reader) {
    case readerLibtiff: return libtiffReader;
    case readerRaster: return rasterReader;
    case readerMemory: return memoryReader;
    default: return ownReader;
  }
}

bool beginImagePass(ImagePass& pass) {
  closeImageFile(pass);
  RowReading& r = pass.reading;
  r.reader = &rowReaderOf(pass.image.reader);
  if (r.digestWanted) {
    r.digest.reset(new (std::nothrow) RowDigest);
    if (r.digest != nullptr) {
      sha256_init(&r.digest->state);
      r.digest->afterThePass = r.reader->readsFileItself;
    }
  }
  if (!r.reader->begin(pass)) {
    // a library that cannot read the file leaves its digest to be taken
    // from the file all the same
    const bool keepDigest = r.reader->readsFileItself;
    r.reader->end(pass);
    r.reader = nullptr;
    if (!keepDigest) r.digest.reset();
    return false;
  }
  return true;
}

bool readImageLine(ImagePass& pass, uint16_t* line) {
  if (!readRawRow(pass)) return false;
  const ImageInfo& im = pass.image;
  switch (im.bitsPerSample) {
    case 1: convertBits(im, pass.rowBytes, im.bytesPerRow, line); break;
    case 4: convertNibbles(im, pass.rowBytes, im.bytesPerRow, line); break;
    case 8: convertBytes(im, pass.rowBytes, im.bytesPerRow, line); break;
    case 16:  // in the machine's byte order only as libtiff and libpng deliver them
      if (im.reader != readerOwn) convertWords(im, pass.rowBytes, im.bytesPerRow, line);
      break;
    default: break;  // consumed, not converted
  }
  return true;
}

bool binaryRowsDirect(const ImageInfo& image) { return image.bitsPerSample == 8 || image.bitsPerSample == 1; }

bool readBinaryRow(ImagePass& pass, uint64_t* row, uint16_t lower, uint16_t upper) {
  if (!binaryRowsDirect(pass.image) || !readRawRow(pass)) return false;
  const ImageInfo& im = pass.image;
  const uint8_t* bytes = pass.rowBytes;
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

void closeImageFile(ImagePass& pass) {
  RowReading& r = pass.reading;
  if (r.reader != nullptr) r.reader->end(pass);
  r.reader = nullptr;
  r.digest.reset();
}

void requestImageDigest(ImagePass& pass, bool wanted) { pass.reading.digestWanted = wanted; }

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

bool finishImageDigest(ImagePass& pass, std::string* hex, uint64_t* bytes) {
  RowReading& r = pass.reading;
  RowDigest* d = r.digest.get();
  if (d == nullptr) return false;
  bool whole = false;
  if (d->afterThePass) {
    whole = digestWholeFile(pass.fileName, *d);
  } else {
    if (r.file == nullptr) return false;
    // the rest of the file, to its real end (the size may have been read short)
    whole = hashUpTo(r, UINT64_MAX) || (std::feof(r.file) && !std::ferror(r.file));
  }
  uint8_t value[SHA256_DIGEST_SIZE];
  sha256_digest(&d->state, SHA256_DIGEST_SIZE, value);
  const uint64_t covered = d->hashedUpTo;
  r.digest.reset();
  if (!whole) return false;
  *hex = hexDigits(value, SHA256_DIGEST_SIZE);
  if (bytes != nullptr) *bytes = covered;
  return true;
}
