// Reading image rows, one per call, into line buffers of 16-bit values,
// following the strip table from strip to strip.
//
//   bitsPerSample 1: 0 white, 1 black, for either polarity
//   bitsPerSample 4: darkness, 0 white to 15 black
//   bitsPerSample 8: brightness, 0 black to 255 white
//   bitsPerSample 16: brightness, 0 black to 65535 white (libtiff only)
//
// An image whose reader is libtiff (app.image.reader) has its rows decoded
// by image/libtiffreader.h into app.rowBytes, in the layout of a stored
// row, and converted here like any other.
//
// One block read per row into app.rowBytes; nothing is allocated per row.
#pragma once

#include <cstdint>
#include <string>

// Opens app.imageFileName into app.imageFile, positions it at
// app.image.headerBytes and makes the first strip current. false: the file
// could not be opened or positioned (the caller abandons its pass).
bool beginImagePass();

// Reads the next row into line (indices 1 to width, and past width as the
// padding bits and nibbles give). false: no whole row could be read; the
// line is unchanged.
bool readImageLine(uint16_t* line);

// Whether this image's rows can be read straight into packed binary rows
// (core/bitrows.h): 8-bit and bilevel rows.
bool binaryRowsDirect();

// For such an image: reads the next row into a packed binary row, thresholded
// in the sweep that reads it: an object pixel where readImageLine and
// thresholding with lower and upper would give 1 (a bilevel row is not
// thresholded: black is an object pixel). Pixels past a stored row shorter
// than the width are background. false, with nothing read, for any other
// image, and when no whole row could be read.
bool readBinaryRow(uint64_t* row, uint16_t lower, uint16_t upper);

// Closes app.imageFile (or libtiff's handle), ignoring errors.
void closeImageFile();

// ---- the file's SHA-256 ---------------------------------------------------------
// Taken in the same pass as the rows, when asked for before beginImagePass:
// every byte of the file is hashed exactly once, in file order. The bytes
// the pass skips (the header, gaps between strips) are read and hashed on
// the way instead of sought past; bytes read again (a strip stored before an
// earlier one) are not hashed again; finishImageDigest reads and hashes the
// rest of the file after the last row.

// Whether the next passes take the digest.
void requestImageDigest(bool wanted);

// Completes the digest of the pass that is open: 64 lowercase hex digits.
// false when no pass with the digest is open or the file could not be read
// to its end. *bytes: how many bytes the digest covers, the size of the
// file as it was read (a file cut or grown during the pass differs from
// the size found before it).
bool finishImageDigest(std::string* hex, uint64_t* bytes = nullptr);

// The digest of a whole file (a settings file, for the record of a run):
// 64 lowercase hex digits, '' when it cannot be read to its end.
std::string digestOfFile(const std::string& path);
// The digest of a text, in the same form.
std::string digestOfText(const std::string& text);
// The digest of `bytes` bytes of an open file from offset `from`; '' when
// they cannot all be read.
std::string digestOfBytes(std::FILE* file, uint64_t from, uint64_t bytes);
