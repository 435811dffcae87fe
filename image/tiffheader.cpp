// Reading the TIFF header and the first image file directory.
//
// The directory is read in 16-bit words converted from the file's byte
// order. In a big-endian file the two words of an entry's count are always
// exchanged, but the two words of its value field only for a LONG entry, so
// that the "low half" holds the value of a SHORT entry in either order.
//
// Every offset and count read from the file is checked against the file's
// size before anything is read or allocated for it: a strip table larger
// than the file is a data error, not an allocation. The directory is read
// in one block (at most 65535 entries of 12 bytes), every read is charged
// to a budget of a few times the file's size, and a tag met again is
// questionable and otherwise ignored, so no file, however its entries
// repeat or point at each other, costs more than a few passes over itself.
#include "image/tiffheader.h"

#include <bitset>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/notices.h"
#include "platform/os/system.h"

namespace {

// The sizes in bytes of the TIFF field types (0: unknown type).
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

  // A SHORT or BYTE is its low half alone: the rest of the field is
  // padding, and may hold anything.
  uint32_t value() const {
    return type == typeShort || type == typeByte ? lowHalf : lowHalf + 65536u * highHalf;
  }
  bool singleInteger() const { return (type == typeByte || type == typeShort || type == typeLong) && count == 1; }
};

// The state of one header read.
struct HeaderReader {
  ImagePass* pass = nullptr;  // the image read into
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
  // a size tag (width or depth) came after PhotometricInterpretation, so the
  // row length computed there was early
  bool sizeAfterPhotometric = false;
  bool haveRowsPerStrip = false;  // RowsPerStrip with one value, applied to every strip at the end
  // the samples of a pixel and their form, judged once the colour mode is known
  uint32_t samplesPerPixel = 1;
  uint32_t bitsPerSampleCount = 1;  // values of BitsPerSample: one per sample
  uint32_t sampleFormat = 1;        // 1 unsigned, 2 signed, 3 float
  uint32_t rowsPerStrip = 0;
  uint64_t budget = 0;  // bytes the read may still consume
  std::bitset<65536> seen;  // tags met so far
};

// More strips than an image the program accepts can have rows (65535) is
// nonsense, and would only cost memory: 16 bytes a strip.
constexpr uint32_t maxStrips = maxImageHeight + 1;

// A data error: notice 1, and the image is not to be used.
void dataError(const HeaderReader& reader) {
  showNotice(noticeDataError, 1, 1);
  reader.pass->imageOk = false;
}

uint16_t wordFrom(const uint8_t* bytes, bool bigEndian) {
  return bigEndian ? uint16_t(bytes[0] << 8 | bytes[1]) : uint16_t(bytes[1] << 8 | bytes[0]);
}

uint32_t longFrom(const uint8_t* bytes, bool bigEndian) {
  return bigEndian ? uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3]
                   : uint32_t(bytes[3]) << 24 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[1]) << 8 | bytes[0];
}

// Reads bytes charged to the read's budget; false when the budget is spent
// or the file ends (the caller raises the notice).
bool readCharged(HeaderReader& reader, void* to, uint64_t bytes) {
  if (bytes > reader.budget) {
    reader.budget = 0;
    return false;
  }
  reader.budget -= bytes;
  return std::fread(to, 1, std::size_t(bytes), reader.file) == bytes;
}

// One checked 16-bit read; a failed read raises notice 1 and gives 0.
bool readWord(HeaderReader& reader, uint16_t* word) {
  uint8_t bytes[2];
  if (!readCharged(reader, bytes, 2)) {
    *word = 0;
    dataError(reader);
    return false;
  }
  *word = wordFrom(bytes, reader.bigEndian);
  return true;
}

// Positions the file; an offset past the end is a failed positioning.
bool seekTo(HeaderReader& reader, uint64_t offset) {
  if (offset > reader.size || std::fseek(reader.file, long(offset), SEEK_SET) != 0) {
    dataError(reader);
    return false;
  }
  return true;
}

void flagQuestionable(const HeaderReader& reader, uint16_t tag) { reader.pass->image.questionableTag = tag; }

// Row length from the width and depth known so far. Depths that divide 8
// pack 8 / bits pixels per byte; any other depth above 8 (16, 32) has no
// such divisor and is taken as width x bits rounded up to whole bytes.
uint32_t rowLength(const ImageInfo& image) {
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

// One value of an entry: an integer, or the quotient of a rational.
struct EntryValue {
  uint32_t integer = 0;
  double floating = 0.0;
};

// Decodes one value of size bytes (1, 2, 4, or 8 for a rational).
EntryValue decodeValue(const uint8_t* bytes, uint32_t size, uint16_t type, bool bigEndian) {
  EntryValue v;
  switch (size) {
    case 1: v.integer = bytes[0]; break;
    case 2: v.integer = wordFrom(bytes, bigEndian); break;
    case 4: v.integer = longFrom(bytes, bigEndian); break;
    case 8:
      if (type == typeRational || type == typeSRational) {
        uint32_t numerator = longFrom(bytes, bigEndian);
        uint32_t denominator = longFrom(bytes + 4, bigEndian);
        // a zero denominator reads as 0, which settles to pixels
        if (denominator != 0) {
          v.floating = type == typeRational ? double(numerator) / double(denominator)
                                            : double(int32_t(numerator)) / double(int32_t(denominator));
        }
      }
      break;
  }
  return v;
}

// Stores a value of a strip tag into strip stripIndex, or a resolution.
void storeValue(ImageInfo& image, uint16_t tag, std::size_t stripIndex, const EntryValue& v) {
  switch (tag) {
    case tagStripOffsets: image.stripTable[stripIndex].offset = v.integer; break;
    case tagRowsPerStrip:
      image.stripTable[stripIndex].rowsPerStrip = v.integer;
      image.stripTable[stripIndex].rowsRead = 0;
      break;
    case tagStripByteCounts: image.stripTable[stripIndex].byteCount = v.integer; break;
    case tagXResolution: image.xResolution = v.floating != 0.0 ? v.floating : double(v.integer); break;
    case tagYResolution: image.yResolution = v.floating != 0.0 ? v.floating : double(v.integer); break;
  }
}

// Reads the values of an entry that does not hold a single integer, from
// the value field itself when they fit in its four bytes, else from the
// offset the field holds. Stores them in the strip table or the resolution.
void readEntryValues(HeaderReader& reader, const DirEntry& entry) {
  ImageInfo& image = reader.pass->image;
  uint32_t size = typeSize(entry.type);
  if (size == 0) return;  // an unknown type: nothing can be read for it
  bool stripTag = entry.tag == tagStripOffsets || entry.tag == tagRowsPerStrip || entry.tag == tagStripByteCounts;
  // a resolution is one number: the values after the first are never read
  const uint64_t count = stripTag ? entry.count : (entry.count > 0 ? 1 : 0);
  uint64_t total = count * size;
  const uint8_t* source = nullptr;
  // values beyond the field come through a buffer of this many bytes at a time
  uint8_t chunk[4096];
  uint64_t chunkStart = 0, chunkEnd = 0;
  uint64_t offset = longFrom(entry.field, reader.bigEndian);
  if (uint64_t(entry.count) * size <= 4) {
    source = entry.field;  // the values sit in the field itself
  } else {
    if (total > reader.size || offset + total > reader.size) {
      dataError(reader);
      return;
    }
    if (!seekTo(reader, offset)) return;
  }

  if (stripTag && entry.count > maxStrips) {
    dataError(reader);
    return;
  }
  std::size_t stripIndex = 0;
  if (stripTag && image.stripTable.empty()) image.stripTable.emplace_back();

  for (uint64_t k = 0; k < count; ++k) {
    const uint8_t* bytes;
    uint64_t at = k * size;
    if (source != nullptr) {
      bytes = source + at;
    } else {
      if (at + size > chunkEnd) {
        uint64_t want = total - at < sizeof chunk ? total - at : sizeof chunk;
        want -= want % size;
        if (!readCharged(reader, chunk, want)) {
          dataError(reader);
          return;
        }
        chunkStart = at;
        chunkEnd = at + want;
      }
      bytes = chunk + (at - chunkStart);
    }

    const EntryValue value = decodeValue(bytes, size, entry.type, reader.bigEndian);
    storeValue(image, entry.tag, stripIndex, value);
    if (stripTag && k + 1 < count) {
      ++stripIndex;
      if (stripIndex == image.stripTable.size()) image.stripTable.emplace_back();
    }
  }
}

// The size of the image and of its samples.
void handleSizeEntry(HeaderReader& reader, const DirEntry& entry) {
  ImageInfo& image = reader.pass->image;
  switch (entry.tag) {
    case tagImageWidth:
    case tagImageLength: {
      uint32_t& size = entry.tag == tagImageWidth ? image.width : image.height;
      if (entry.singleInteger()) {
        size = entry.value();
      } else {
        size = 0;
        flagQuestionable(reader, entry.tag);
      }
      if (reader.sawPhotometric && entry.tag == tagImageWidth) reader.sizeAfterPhotometric = true;
      break;
    }
    case tagBitsPerSample:
      reader.sawBitsPerSample = true;
      reader.bitsPerSampleCount = entry.count;
      if (reader.sawPhotometric) reader.sizeAfterPhotometric = true;
      if (entry.type == typeShort && entry.count == 1) {
        image.bitsPerSample = uint8_t(entry.lowHalf & 0xFF);
        if (entry.value() != 1 && entry.value() != 4 && entry.value() != 8) flagQuestionable(reader, tagBitsPerSample);
      } else if (entry.count == 3) {
        image.bitsPerSample = 8;  // three samples of a colour image; not read
      } else {
        image.bitsPerSample = 1;
        flagQuestionable(reader, tagBitsPerSample);
      }
      break;
    case tagSamplesPerPixel:
      if (!(entry.type == typeShort && entry.count == 1)) flagQuestionable(reader, tagSamplesPerPixel);
      reader.samplesPerPixel = entry.value();
      if (entry.value() == 3 && image.colorMode == colorBW) image.colorMode = colorRGB;
      if (image.colorMode == colorRGB && image.questionableTag == tagBitsPerSample) image.questionableTag = 0;
      break;
    default:
      break;
  }
}

// How the rows are stored: compression, polarity, bit order, planes, tiles
// and the form of the samples.
void handleFormEntry(HeaderReader& reader, const DirEntry& entry) {
  ImageInfo& image = reader.pass->image;
  switch (entry.tag) {
    case tagNewSubfileType:
      if (entry.lowHalf != 0) flagQuestionable(reader, tagNewSubfileType);
      break;
    case tagCompression:  // rows are always read as uncompressed
      if (entry.lowHalf != 1 || !entry.singleInteger()) {
        flagQuestionable(reader, tagCompression);
        image.undecodable = "compressed";
      }
      break;
    case tagPhotometric:
      reader.sawPhotometric = true;
      if (!entry.singleInteger() || (entry.lowHalf & 0xFF) > 2) flagQuestionable(reader, tagPhotometric);
      image.photometric = entry.lowHalf;
      if (entry.lowHalf == 2) {
        image.photometric = 1;
        image.colorMode = colorRGB;
        image.bitsPerSample = 8;
        if (image.questionableTag == tagBitsPerSample) image.questionableTag = 0;
      } else if (entry.lowHalf == 3) {
        image.colorMode = colorPalette;  // the colour map is never read
        flagQuestionable(reader, tagPhotometric);
      }
      // from the width and depth found so far; computed again at the end
      // of the directory when either comes later
      image.bytesPerRow = rowLength(image);
      break;
    case tagFillOrder:  // 2: the pixels of a byte in reverse order, which the rows are never read in
      if (entry.lowHalf != 1) {
        flagQuestionable(reader, tagFillOrder);
        image.undecodable = "bits in reverse order";
      }
      break;
    case tagPlanarConfiguration:
      if (entry.lowHalf != 1) {
        flagQuestionable(reader, tagPlanarConfiguration);
        image.undecodable = "planes";
      }
      break;
    case tagTileWidth:
    case tagTileOffsets:  // rows would be read from wherever headerBytes points
      reader.tiled = true;
      flagQuestionable(reader, tagTileWidth);
      image.undecodable = "tiled";
      break;
    case tagSampleFormat:
      reader.sampleFormat = entry.count >= 1 ? entry.lowHalf : 1;
      if (reader.sampleFormat != 1) flagQuestionable(reader, tagSampleFormat);
      break;
    default:
      break;
  }
}

// Where the rows are: the strips.
void handleStripEntry(HeaderReader& reader, const DirEntry& entry) {
  ImageInfo& image = reader.pass->image;
  switch (entry.tag) {
    case tagStripOffsets:
      reader.sawStripOffsets = true;
      if (entry.count == 1) {
        image.headerBytes = entry.value();
      } else if (entry.count > 1) {
        readEntryValues(reader, entry);
        if (!image.stripTable.empty()) image.headerBytes = image.stripTable[0].offset;
      }
      break;
    case tagRowsPerStrip:
      reader.sawRowsPerStrip = true;
      if (entry.count == 1) {
        // every strip, once the directory is read: StripOffsets may come later
        reader.haveRowsPerStrip = true;
        reader.rowsPerStrip = entry.value();
      } else if (entry.count > 1) {
        readEntryValues(reader, entry);
      }
      break;
    case tagStripByteCounts:
      if (entry.count == 1) image.stripBytes = entry.value();
      else if (entry.count > 1) readEntryValues(reader, entry);
      break;
    default:
      break;
  }
}

// The resolution and its unit.
void handleResolutionEntry(HeaderReader& reader, const DirEntry& entry) {
  ImageInfo& image = reader.pass->image;
  switch (entry.tag) {
    case tagXResolution:
    case tagYResolution:
      (entry.tag == tagXResolution ? reader.sawXResolution : reader.sawYResolution) = true;
      if (entry.type == typeLong && entry.count == 1)
        (entry.tag == tagXResolution ? image.xResolution : image.yResolution) = entry.value();
      else
        readEntryValues(reader, entry);
      break;
    case tagResolutionUnit:
      if ((entry.type == typeShort || entry.type == typeLong) && entry.count == 1) {
        uint16_t unit = entry.lowHalf == 0 && entry.highHalf != 0 ? entry.highHalf : entry.lowHalf;
        if (unit == 2) image.resolutionUnit = "inch";
        else if (unit == 3) image.resolutionUnit = "cm";
      } else {
        flagQuestionable(reader, tagResolutionUnit);
      }
      break;
    default:
      break;
  }
}

void handleEntry(HeaderReader& reader, const DirEntry& entry) {
  // the first occurrence of a tag counts; a later one is doubtful and is
  // not read, so that no tag can be made to cost more than once
  if (reader.seen[entry.tag]) {
    flagQuestionable(reader, entry.tag);
    return;
  }
  reader.seen[entry.tag] = true;
  switch (entry.tag) {
    case tagImageWidth:
    case tagImageLength:
    case tagBitsPerSample:
    case tagSamplesPerPixel:
      handleSizeEntry(reader, entry);
      break;
    case tagNewSubfileType:
    case tagCompression:
    case tagPhotometric:
    case tagFillOrder:
    case tagPlanarConfiguration:
    case tagTileWidth:
    case tagTileOffsets:
    case tagSampleFormat:
      handleFormEntry(reader, entry);
      break;
    case tagStripOffsets:
    case tagRowsPerStrip:
    case tagStripByteCounts:
      handleStripEntry(reader, entry);
      break;
    case tagXResolution:
    case tagYResolution:
    case tagResolutionUnit:
      handleResolutionEntry(reader, entry);
      break;
    default:
      break;  // Orientation, ColorMap and the rest are ignored
  }
}

// Decodes one entry from its 12 bytes.
void decodeEntry(const HeaderReader& reader, const uint8_t* bytes, DirEntry* entry) {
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
}

// Rows of a grey image hold one unsigned sample a pixel. Anything else (a
// grey + alpha pair, signed or float samples) would be measured as other
// numbers than the file holds: the tag is questionable, and the rows are
// named as libtiff's path names them, so that the batch tool refuses the
// file in the same words whichever reader takes it.
void judgeSamples(const HeaderReader& reader) {
  ImageInfo& image = reader.pass->image;
  if (reader.sampleFormat == 3) {
    image.undecodable = "float samples";
  } else if (reader.sampleFormat == 2) {
    image.undecodable = "signed samples";
  } else if (reader.sampleFormat != 1) {
    image.undecodable = "sample format " + std::to_string(reader.sampleFormat);
  }
  if (!image.undecodable.empty() || image.colorMode != colorBW) return;
  if (reader.samplesPerPixel != 1) {
    flagQuestionable(reader, tagSamplesPerPixel);
    image.undecodable = std::to_string(reader.samplesPerPixel) + " samples per grey pixel";
  } else if (reader.sawBitsPerSample && reader.bitsPerSampleCount != 1) {
    image.undecodable = std::to_string(reader.bitsPerSampleCount) + " samples per grey pixel";
  }
}

// The findings made once the whole directory was read: the TIFF defaults
// for a missing BitsPerSample and RowsPerStrip, and the entries whose
// absence leaves the rows unlocatable or the polarity unknown.
void afterDirectory(const HeaderReader& reader) {
  ImageInfo& image = reader.pass->image;
  if (!reader.sawBitsPerSample) {
    image.bitsPerSample = 1;
    if (reader.sawPhotometric) image.bytesPerRow = rowLength(image);
  }
  if (!reader.sawPhotometric) {
    // no stored polarity: bilevel files without one are mostly WhiteIsZero,
    // grey ones BlackIsZero; the user is asked to confirm it
    image.photometric = image.bitsPerSample == 1 ? 0 : 1;
    image.bytesPerRow = rowLength(image);
    flagQuestionable(reader, tagPhotometric);
  }
  if (!reader.sawStripOffsets && !reader.tiled) {
    flagQuestionable(reader, tagStripOffsets);
    image.undecodable = "no strips";
  }
  if (!reader.sawRowsPerStrip || reader.haveRowsPerStrip) {
    // one value for every strip; without one, the TIFF default: all rows in one strip
    const uint32_t rows = reader.haveRowsPerStrip ? reader.rowsPerStrip : UINT32_MAX;
    for (StripEntry& strip : image.stripTable) {
      strip.rowsPerStrip = rows;
      strip.rowsRead = 0;
    }
  }
  if (reader.sawPhotometric && reader.sizeAfterPhotometric) image.bytesPerRow = rowLength(image);
  judgeSamples(reader);
}

void settleResolution(const HeaderReader& reader) {
  settleResolutionUnit(reader.pass->image, reader.sawXResolution && reader.sawYResolution);
}

void readDirectory(HeaderReader& reader) {
  ImageInfo& image = reader.pass->image;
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

  // the whole directory in one read (at most 786420 bytes, and never more
  // than the file holds after it)
  std::vector<uint8_t> entries;
  if (reader.pass->imageOk && entryCount > 0) {
    uint64_t wanted = 12ull * entryCount;
    uint64_t after = reader.size > directory + 2ull ? reader.size - directory - 2ull : 0;
    uint64_t there = wanted < after ? wanted : after;
    entries.resize(std::size_t(there));
    if (there > 0 && !readCharged(reader, entries.data(), there)) entries.clear();
  }
  for (uint32_t k = 0; k < entryCount; ++k) {
    // a data error met before an entry ends the whole read: no notice 5,
    // no resolution settling
    if (!reader.pass->imageOk) return;
    // an entry whose six words could not all be read is not handled
    if (12ull * (k + 1) > entries.size()) {
      dataError(reader);
      continue;
    }
    DirEntry entry;
    decodeEntry(reader, entries.data() + 12ull * k, &entry);
    handleEntry(reader, entry);
  }
  // A data error in the last entry still lets the questionable tags found
  // be named, but the directory was not read to its end, so nothing is
  // concluded from what it lacks and the resolution is not settled.
  if (reader.pass->imageOk) afterDirectory(reader);
  if (image.questionableTag != 0) showNotice(noticeTiffTag, image.questionableTag, 1);
  if (reader.pass->imageOk) settleResolution(reader);
}

}  // namespace

void settleResolutionUnit(ImageInfo& image, bool bothGiven) {
  if (!bothGiven || !(image.xResolution > 0) || !(image.yResolution > 0)) image.resolutionUnit = "pixel";
  if (image.resolutionUnit == "inch") {
    image.xResolution /= 2.54;
    image.yResolution /= 2.54;
    image.resolutionUnit = "cm";
  } else if (image.resolutionUnit == "pixel") {
    image.xResolution = 1.0;
    image.yResolution = 1.0;
  }
}

void freeStripTable(ImageInfo& image) {
  image.stripTable.clear();
  image.stripTable.shrink_to_fit();
}

void resetImageInfo(ImageInfo& image) {
  image.width = image.height = image.headerBytes = 0;
  image.bitsPerSample = 0;
  image.colorMode = colorBW;
  image.resolutionUnit = "pixel";
  image.xResolution = image.yResolution = 1.0;
  image.isTiff = true;
  image.bigEndian = false;
  image.questionableTag = 0;
  image.undecodable.clear();
  image.reader = readerOwn;
  image.readerReason.clear();
  freeStripTable(image);
}

void readTiffHeader(ImagePass& pass) {
  pass.imageOk = true;
  resetImageInfo(pass.image);
  HeaderReader reader;
  reader.pass = &pass;
  reader.file = openRegularFile(pass.fileName, nullptr);
  if (reader.file == nullptr) {
    pass.image.isTiff = false;
    dataError(reader);
    return;
  }
  reader.size = fileSize(reader.file);
  reader.budget = readBudgetFactor * reader.size + readBudgetSlack;
  readDirectory(reader);
  std::fclose(reader.file);
}

bool checkImageUsable(ImagePass& pass, std::string* reason) {
  const ImageInfo& image = pass.image;
  // each check stands on its own, as in the main loop, so that every
  // refusal that applies is noticed; the reason is the first of them
  const char* refusal = "";
  if (image.colorMode == colorRGB) {
    pass.image.questionableTag = tagPhotometric;
    pass.imageOk = false;
    showNotice(noticeTiffTag, tagPhotometric, 1);
    refusal = "rgb";
  }
  if (image.width > maxImageWidth) {
    pass.imageOk = false;
    showNotice(noticeTooWide, image.width, maxImageWidth);
    if (refusal[0] == '\0') refusal = "width";
  }
  if (image.height > maxImageHeight) {
    pass.imageOk = false;
    showNotice(noticeTooHigh, image.height, maxImageHeight);
    if (refusal[0] == '\0') refusal = "height";
  }
  if (image.isTiff && (image.width == 0 || image.height == 0)) {
    pass.imageOk = false;
    showNotice(noticeNoPixels, image.width, image.height);
    if (refusal[0] == '\0') refusal = "empty";
  }
  if (reason != nullptr) *reason = refusal;
  return refusal[0] == '\0';
}
