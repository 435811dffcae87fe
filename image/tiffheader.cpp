// Reading the TIFF header and the first image file directory.
//
// The directory is read in 16-bit words converted from the file's byte
// order. In a big-endian file the two words of an entry's count are always
// exchanged, but the two words of its value field only for a LONG entry, so
// that the "low half" holds the value of a SHORT entry in either order.
//
// Every offset and count read from the file is checked against the file's
// size before anything is read or allocated for it: a strip table larger
// than the file is a data error, not an allocation.
#include "image/tiffheader.h"

#include <cstdio>
#include <cstring>

#include "core/state.h"
#include "platform/system.h"

namespace {

// TIFF field types and their sizes in bytes (0: unknown type)
enum : uint16_t { typeByte = 1, typeShort = 3, typeLong = 4, typeRational = 5, typeSRational = 10 };

uint32_t typeSize(uint16_t type) {
  static constexpr uint8_t sizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return type < 13 ? sizes[type] : 0;
}

// One directory entry as read: the value field is kept both as its two
// halves (after the byte-order rules) and as the four raw bytes, because
// values that fit inside the field are read from the field itself.
struct DirEntry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  uint16_t lowHalf = 0;
  uint16_t highHalf = 0;
  uint8_t field[4] = {};

  uint32_t value() const { return lowHalf + 65536u * highHalf; }
  bool singleInteger() const { return (type == typeByte || type == typeShort || type == typeLong) && count == 1; }
};

// The state of one header read.
struct HeaderReader {
  std::FILE* file = nullptr;
  uint64_t size = 0;  // bytes in the file
  bool bigEndian = false;
  // what the directory held, for the findings made after it
  bool sawBitsPerSample = false;
  bool sawPhotometric = false;
  bool sawStripOffsets = false;
  bool sawRowsPerStrip = false;
  bool sawXResolution = false;
  bool sawYResolution = false;
  bool tiled = false;
};

// More strips than an image the program accepts can have rows (65535) is
// nonsense, and would only cost memory: 16 bytes a strip.
constexpr uint32_t maxStrips = maxImageHeight + 1;

void dataError() { showNotice(noticeDataError, 1, 1); }

uint16_t wordFrom(const uint8_t* bytes, bool bigEndian) {
  return bigEndian ? uint16_t(bytes[0] << 8 | bytes[1]) : uint16_t(bytes[1] << 8 | bytes[0]);
}

uint32_t longFrom(const uint8_t* bytes, bool bigEndian) {
  return bigEndian ? uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3]
                   : uint32_t(bytes[3]) << 24 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[1]) << 8 | bytes[0];
}

// One checked 16-bit read; a failed read raises notice 1 and gives 0.
bool readWord(HeaderReader& reader, uint16_t* word) {
  uint8_t bytes[2];
  if (std::fread(bytes, 1, 2, reader.file) != 2) {
    *word = 0;
    dataError();
    return false;
  }
  *word = wordFrom(bytes, reader.bigEndian);
  return true;
}

// Positions the file; an offset past the end is a failed positioning.
bool seekTo(HeaderReader& reader, uint64_t offset) {
  if (offset > reader.size || std::fseek(reader.file, long(offset), SEEK_SET) != 0) {
    dataError();
    return false;
  }
  return true;
}

void flagQuestionable(uint16_t tag) { app.image.questionableTag = tag; }

// Row length from the width and depth known so far. Depths that divide 8
// pack 8 / bits pixels per byte; any other depth above 8 (16, 32) has no
// such divisor and is taken as width x bits rounded up to whole bytes.
uint32_t rowLength() {
  const ImageInfo& image = app.image;
  uint64_t bytes;
  if (image.colorMode == colorRGB) {
    bytes = 3ull * image.width;
  } else {
    unsigned perByte = image.bitsPerSample == 0 ? 0 : 8u / image.bitsPerSample;
    if (perByte > 0)
      bytes = (uint64_t(image.width) + perByte - 1) / perByte;
    else
      bytes = (uint64_t(image.width) * image.bitsPerSample + 7) / 8;
  }
  return bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes);
}

// Reads the values of an entry that does not hold a single integer, from
// the value field itself when they fit in its four bytes, else from the
// offset the field holds. Stores them in the strip table or the resolution.
void readEntryValues(HeaderReader& reader, const DirEntry& entry) {
  ImageInfo& image = app.image;
  uint32_t size = typeSize(entry.type);
  if (size == 0) return;  // an unknown type: nothing can be read for it
  uint64_t total = uint64_t(entry.count) * size;
  const uint8_t* source = nullptr;
  // values beyond the field come through a buffer of this many bytes at a time
  uint8_t chunk[4096];
  uint64_t chunkStart = 0, chunkEnd = 0;
  uint64_t offset = longFrom(entry.field, reader.bigEndian);
  if (total <= 4) {
    source = entry.field;
  } else {
    if (total > reader.size || offset + total > reader.size) {
      dataError();
      return;
    }
    if (!seekTo(reader, offset)) return;
  }

  bool stripTag = entry.tag == 273 || entry.tag == 278 || entry.tag == 279;
  if (stripTag && entry.count > maxStrips) {
    dataError();
    return;
  }
  std::size_t stripIndex = 0;
  if (stripTag && image.stripTable.empty()) image.stripTable.emplace_back();

  for (uint64_t k = 0; k < entry.count; ++k) {
    const uint8_t* bytes;
    uint64_t at = k * size;
    if (source != nullptr) {
      bytes = source + at;
    } else {
      if (at + size > chunkEnd) {
        uint64_t want = total - at < sizeof chunk ? total - at : sizeof chunk;
        want -= want % size;
        if (std::fread(chunk, 1, std::size_t(want), reader.file) != want) {
          dataError();
          return;
        }
        chunkStart = at;
        chunkEnd = at + want;
      }
      bytes = chunk + (at - chunkStart);
    }

    uint32_t integer = 0;
    double floating = 0.0;
    switch (size) {
      case 1: integer = bytes[0]; break;
      case 2: integer = wordFrom(bytes, reader.bigEndian); break;
      case 4: integer = longFrom(bytes, reader.bigEndian); break;
      case 8:
        if (entry.type == typeRational || entry.type == typeSRational) {
          uint32_t numerator = longFrom(bytes, reader.bigEndian);
          uint32_t denominator = longFrom(bytes + 4, reader.bigEndian);
          // a zero denominator reads as 0, which settles to pixels
          if (denominator != 0) {
            floating = entry.type == typeRational ? double(numerator) / double(denominator)
                                                  : double(int32_t(numerator)) / double(int32_t(denominator));
          }
        }
        break;
    }

    switch (entry.tag) {
      case 273: image.stripTable[stripIndex].offset = integer; break;
      case 278:
        image.stripTable[stripIndex].rowsPerStrip = integer;
        image.stripTable[stripIndex].rowsRead = 0;
        break;
      case 279: image.stripTable[stripIndex].byteCount = integer; break;
      case 282: image.xResolution = floating != 0.0 ? floating : double(integer); break;
      case 283: image.yResolution = floating != 0.0 ? floating : double(integer); break;
    }
    if (stripTag && k + 1 < entry.count) {
      ++stripIndex;
      if (stripIndex == image.stripTable.size()) image.stripTable.emplace_back();
    }
  }
}

void handleEntry(HeaderReader& reader, const DirEntry& entry) {
  ImageInfo& image = app.image;
  switch (entry.tag) {
    case 254:  // NewSubfileType
      if (entry.lowHalf != 0) flagQuestionable(254);
      break;
    case 256:  // ImageWidth
      if (entry.singleInteger()) {
        image.width = entry.value();
      } else {
        image.width = 0;
        flagQuestionable(256);
      }
      break;
    case 257:  // ImageLength
      if (entry.singleInteger()) {
        image.height = entry.value();
      } else {
        image.height = 0;
        flagQuestionable(257);
      }
      break;
    case 258:  // BitsPerSample
      reader.sawBitsPerSample = true;
      if (entry.type == typeShort && entry.count == 1) {
        image.bitsPerSample = uint8_t(entry.lowHalf & 0xFF);
        if (entry.value() != 1 && entry.value() != 4 && entry.value() != 8) flagQuestionable(258);
      } else if (entry.count == 3) {
        image.bitsPerSample = 8;  // three samples of a colour image; not read
      } else {
        image.bitsPerSample = 1;
        flagQuestionable(258);
      }
      break;
    case 259:  // Compression: rows are always read as uncompressed
      if (entry.lowHalf != 1 || !entry.singleInteger()) {
        flagQuestionable(259);
        image.undecodable = "compressed";
      }
      break;
    case 262:  // PhotometricInterpretation
      reader.sawPhotometric = true;
      if (!entry.singleInteger() || (entry.lowHalf & 0xFF) > 2) flagQuestionable(262);
      image.photometric = entry.lowHalf;
      if (entry.lowHalf == 2) {
        image.photometric = 1;
        image.colorMode = colorRGB;
        image.bitsPerSample = 8;
        if (image.questionableTag == 258) image.questionableTag = 0;
      } else if (entry.lowHalf == 3) {
        image.colorMode = colorPalette;  // the colour map is never read
        flagQuestionable(262);
      }
      image.bytesPerRow = rowLength();
      break;
    case 273:  // StripOffsets
      reader.sawStripOffsets = true;
      if (entry.count == 1) {
        image.headerBytes = entry.value();
      } else if (entry.count > 1) {
        readEntryValues(reader, entry);
        if (!image.stripTable.empty()) image.headerBytes = image.stripTable[0].offset;
      }
      break;
    case 277:  // SamplesPerPixel
      if (!(entry.type == typeShort && entry.count == 1)) flagQuestionable(277);
      if (entry.value() == 3 && image.colorMode == colorBW) image.colorMode = colorRGB;
      if (image.colorMode == colorRGB && image.questionableTag == 258) image.questionableTag = 0;
      break;
    case 278:  // RowsPerStrip
      reader.sawRowsPerStrip = true;
      if (entry.count == 1) {
        for (StripEntry& strip : image.stripTable) {
          strip.rowsPerStrip = entry.value();
          strip.rowsRead = 0;
        }
      } else if (entry.count > 1) {
        readEntryValues(reader, entry);
      }
      break;
    case 279:  // StripByteCounts; stored, never used
      if (entry.count > 1) readEntryValues(reader, entry);
      break;
    case 282:  // XResolution
    case 283:  // YResolution
      (entry.tag == 282 ? reader.sawXResolution : reader.sawYResolution) = true;
      if (entry.type == typeLong && entry.count == 1)
        (entry.tag == 282 ? image.xResolution : image.yResolution) = entry.value();
      else
        readEntryValues(reader, entry);
      break;
    case 284:  // PlanarConfiguration
      if (entry.lowHalf != 1) {
        flagQuestionable(284);
        image.undecodable = "planes";
      }
      break;
    case 296:  // ResolutionUnit
      if ((entry.type == typeShort || entry.type == typeLong) && entry.count == 1) {
        uint16_t unit = entry.lowHalf == 0 && entry.highHalf != 0 ? entry.highHalf : entry.lowHalf;
        if (unit == 2) image.resolutionUnit = "inch";
        else if (unit == 3) image.resolutionUnit = "cm";
      } else {
        flagQuestionable(296);
      }
      break;
    case 322:  // TileWidth
    case 324:  // TileOffsets: rows would be read from wherever headerBytes points
      reader.tiled = true;
      flagQuestionable(322);
      image.undecodable = "tiled";
      break;
    default:
      break;  // FillOrder, Orientation, ColorMap and the rest are ignored
  }
}

// Reads one entry at the reader's position. An entry whose six words could
// not all be read is not handled.
bool readEntry(HeaderReader& reader, DirEntry* entry) {
  uint8_t bytes[12];
  std::size_t got = std::fread(bytes, 1, 12, reader.file);
  if (got != 12) {
    dataError();
    return false;
  }
  bool big = reader.bigEndian;
  entry->tag = wordFrom(bytes, big);
  entry->type = wordFrom(bytes + 2, big);
  uint16_t count1 = wordFrom(bytes + 4, big), count2 = wordFrom(bytes + 6, big);
  uint16_t value1 = wordFrom(bytes + 8, big), value2 = wordFrom(bytes + 10, big);
  std::memcpy(entry->field, bytes + 8, 4);
  if (big) {
    entry->count = count2 + 65536u * count1;
    if (entry->type == typeLong) {
      entry->lowHalf = value2;
      entry->highHalf = value1;
    } else {
      entry->lowHalf = value1;
      entry->highHalf = value2;
    }
  } else {
    entry->count = count1 + 65536u * count2;
    entry->lowHalf = value1;
    entry->highHalf = value2;
  }
  // a single byte sits in the first byte of the field in either order
  if (entry->type == typeByte && entry->count == 1) {
    entry->lowHalf = bytes[8];
    entry->highHalf = 0;
  }
  return true;
}

// The findings made once the whole directory was read: the TIFF defaults
// for a missing BitsPerSample and RowsPerStrip, and the entries whose
// absence leaves the rows unlocatable or the polarity unknown.
void afterDirectory(const HeaderReader& reader) {
  ImageInfo& image = app.image;
  if (!reader.sawBitsPerSample) {
    image.bitsPerSample = 1;
    if (reader.sawPhotometric) image.bytesPerRow = rowLength();
  }
  if (!reader.sawPhotometric) {
    // no stored polarity: bilevel files without one are mostly WhiteIsZero,
    // grey ones BlackIsZero; the user is asked to confirm it
    image.photometric = image.bitsPerSample == 1 ? 0 : 1;
    image.bytesPerRow = rowLength();
    flagQuestionable(262);
  }
  if (!reader.sawStripOffsets && !reader.tiled) {
    flagQuestionable(273);
    image.undecodable = "no strips";
  }
  if (!reader.sawRowsPerStrip) {
    for (StripEntry& strip : image.stripTable) {
      strip.rowsPerStrip = UINT32_MAX;  // the TIFF default: all rows in one strip
      strip.rowsRead = 0;
    }
  }
}

void settleResolution(const HeaderReader& reader) {
  ImageInfo& image = app.image;
  if (!reader.sawXResolution || !reader.sawYResolution || !(image.xResolution > 0) || !(image.yResolution > 0))
    image.resolutionUnit = "pixel";
  if (image.resolutionUnit == "inch") {
    image.xResolution /= 2.54;
    image.yResolution /= 2.54;
    image.resolutionUnit = "cm";
  } else if (image.resolutionUnit == "pixel") {
    image.xResolution = 1.0;
    image.yResolution = 1.0;
  }
}

void readDirectory(HeaderReader& reader) {
  ImageInfo& image = app.image;
  uint8_t marker[2];
  if (std::fread(marker, 1, 2, reader.file) != 2) {
    image.isTiff = false;  // shorter than its first word: not a TIFF
    return;
  }
  if (marker[0] == 'M' && marker[1] == 'M') {
    reader.bigEndian = image.bigEndian = true;
  } else if (!(marker[0] == 'I' && marker[1] == 'I')) {
    image.isTiff = false;
    return;
  }
  uint16_t magic = 0;
  readWord(reader, &magic);
  if (magic != 42) {
    image.isTiff = false;
    return;
  }
  // each of these reads is checked on its own, as the words come
  uint16_t first = 0, second = 0;
  readWord(reader, &first);
  readWord(reader, &second);
  uint32_t directory = reader.bigEndian ? second + 65536u * first : first + 65536u * second;
  directory &= ~1u;  // an odd offset is read from the even offset below it
  seekTo(reader, directory);
  uint16_t entryCount = 0;
  readWord(reader, &entryCount);

  for (uint32_t k = 0; k < entryCount; ++k) {
    // a data error met before an entry ends the whole read: no notice 5,
    // no resolution settling
    if (!app.imageOk) return;
    // the values of the previous entry may have moved the file elsewhere
    if (k > 0 && !seekTo(reader, uint64_t(directory) + 2 + 12ull * k)) continue;
    DirEntry entry;
    if (!readEntry(reader, &entry)) continue;
    handleEntry(reader, entry);
  }
  // A data error in the last entry still lets the questionable tags found
  // be named, but the directory was not read to its end, so nothing is
  // concluded from what it lacks and the resolution is not settled.
  if (app.imageOk) afterDirectory(reader);
  if (image.questionableTag != 0) showNotice(noticeTiffTag, image.questionableTag, 1);
  if (app.imageOk) settleResolution(reader);
}

}  // namespace

void freeStripTable() {
  app.image.stripTable.clear();
  app.image.stripTable.shrink_to_fit();
}

void resetImageInfo() {
  ImageInfo& image = app.image;
  image.width = image.height = image.headerBytes = 0;
  image.bitsPerSample = 0;
  image.colorMode = colorBW;
  image.resolutionUnit = "pixel";
  image.xResolution = image.yResolution = 1.0;
  image.isTiff = true;
  image.bigEndian = false;
  image.questionableTag = 0;
  image.undecodable.clear();
  freeStripTable();
}

void readTiffHeader() {
  app.imageOk = true;
  resetImageInfo();
  HeaderReader reader;
  reader.file = std::fopen(app.imageFileName.c_str(), "rb");
  if (reader.file == nullptr) {
    app.image.isTiff = false;
    dataError();
    return;
  }
  reader.size = fileSize(reader.file);
  readDirectory(reader);
  std::fclose(reader.file);
}

bool checkImageUsable(std::string* reason) {
  const ImageInfo& image = app.image;
  // each check stands on its own, as in the main loop, so that every
  // refusal that applies is noticed; the reason is the first of them
  const char* refusal = "";
  if (image.colorMode == colorRGB) {
    app.image.questionableTag = 262;
    app.imageOk = false;
    showNotice(noticeTiffTag, 262, 1);
    refusal = "rgb";
  }
  if (image.width > maxImageWidth) {
    app.imageOk = false;
    showNotice(noticeTooWide, image.width, maxImageWidth);
    if (refusal[0] == '\0') refusal = "width";
  }
  if (image.height > maxImageHeight) {
    app.imageOk = false;
    showNotice(noticeTooHigh, image.height, maxImageHeight);
    if (refusal[0] == '\0') refusal = "height";
  }
  if (reason != nullptr) *reason = refusal;
  return refusal[0] == '\0';
}
