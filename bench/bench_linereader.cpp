// A full pass of the line reader over a large image (5100 x 7000, an A4
// page at 600 dpi), in megapixels per second, beside plain freads of the
// same file: row by row as the reader does it, and in 1 MiB blocks.
//
//   build/bench/bench_linereader --benchmark_counters_tabular=true
//
// The images are generated in the temporary directory at start and
// removed at exit: 8-bit grey (one strip, positive) and the same page at
// 1 bit (negative, as bilevel scans are stored).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/bitrows.h"
#include "core/state.h"
#include "image/imagepass.h"
#include "image/linereader.h"
#include "image/tiffheader.h"

namespace {

constexpr uint32_t pageWidth = 5100, pageHeight = 7000;

void put16(std::vector<uint8_t>& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void put32(std::vector<uint8_t>& b, uint32_t v) {
  b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

// A scanner-like page: a light noisy background with dark diagonal strokes.
uint8_t pagePixel(uint32_t x, uint32_t y, uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  bool stroke = (x + y / 3) % 613 < 4 || (x * 2 + 7000 - y) % 977 < 3;
  return uint8_t(stroke ? 40 + (seed >> 28) : 215 + (seed >> 27));
}

// Writes a little-endian TIFF of one strip, rows right after the header.
std::string writePage(const char* name, unsigned bits) {
  std::string path = (std::filesystem::temp_directory_path() / name).string();
  uint32_t rowBytes = bits == 8 ? pageWidth : (pageWidth + 7) / 8;
  std::vector<uint8_t> b = {'I', 'I'};
  put16(b, 42);
  put32(b, 8);
  const uint32_t entries[][3] = {
      {256, 3, pageWidth},        {257, 3, pageHeight}, {258, 3, bits}, {259, 3, 1},
      {262, 3, bits == 8 ? 1u : 0u}, {273, 4, 0},        {277, 3, 1},    {278, 3, pageHeight},
      {279, 4, rowBytes * pageHeight},
  };
  const uint32_t count = sizeof entries / sizeof entries[0];
  const uint32_t rowsAt = 8 + 2 + 12 * count + 4;
  put16(b, count);
  for (const auto& e : entries) {
    put16(b, e[0]);
    put16(b, e[1]);
    put32(b, 1);
    uint32_t value = e[0] == 273 ? rowsAt : e[2];
    if (e[1] == 3) {
      put16(b, value);
      put16(b, 0);
    } else {
      put32(b, value);
    }
  }
  put32(b, 0);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return std::string();
  std::fwrite(b.data(), 1, b.size(), f);
  std::vector<uint8_t> row(rowBytes);
  uint32_t seed = 12345;
  for (uint32_t y = 0; y < pageHeight; ++y) {
    std::fill(row.begin(), row.end(), 0);
    for (uint32_t x = 0; x < pageWidth; ++x) {
      uint8_t v = pagePixel(x, y, seed);
      if (bits == 8) row[x] = v;
      else if (v < 128) row[x / 8] |= uint8_t(0x80 >> (x % 8));  // a set bit is black
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  std::fclose(f);
  return path;
}

struct Pages {
  std::string grey, bilevel;
  Pages() : grey(writePage("filum-bench-page-8bit.tif", 8)), bilevel(writePage("filum-bench-page-1bit.tif", 1)) {}
  ~Pages() {
    std::error_code ignored;
    std::filesystem::remove(grey, ignored);
    std::filesystem::remove(bilevel, ignored);
  }
};

const Pages& pages() {
  static Pages made;
  return made;
}

void setRate(benchmark::State& state) {
  state.counters["MP/s"] = benchmark::Counter(double(state.iterations()) * pageWidth * pageHeight / 1e6,
                                              benchmark::Counter::kIsRate);
}

// packed: each row read as the analysis reads it, thresholded (0 to 140)
// straight into a packed binary row; else into a 16-bit line buffer.
void readerPass(benchmark::State& state, const std::string& path, bool packed = false) {
  app.imageFileName = currentImage().fileName = path;
  readTiffHeader(currentImage());
  int stopCode = 0;
  if (!currentImage().imageOk || !allocateImageBuffers(currentImage(), &stopCode)) {
    state.SkipWithError("cannot read the generated page");
    return;
  }
  uint16_t* line = currentImage().lineWindow[1];
  std::vector<uint64_t> row(bitRowWords(currentImage().image.width));
  for (auto _ : state) {
    if (!beginImagePass(currentImage())) {
      state.SkipWithError("cannot open the generated page");
      break;
    }
    for (uint32_t y = 0; y < currentImage().image.height; ++y) {
      if (packed ? !readBinaryRow(currentImage(), row.data(), 0, 140) : !readImageLine(currentImage(), line)) break;
      benchmark::DoNotOptimize(packed ? uint16_t(row[y % row.size()]) : line[y % pageWidth + 1]);
    }
    closeImageFile(currentImage());
  }
  releaseImageBuffers(currentImage());
  setRate(state);
}

void BM_ReaderPass8Bit(benchmark::State& state) { readerPass(state, pages().grey); }
void BM_ReaderPass1Bit(benchmark::State& state) { readerPass(state, pages().bilevel); }
void BM_ReaderPacked8Bit(benchmark::State& state) { readerPass(state, pages().grey, true); }
void BM_ReaderPacked1Bit(benchmark::State& state) { readerPass(state, pages().bilevel, true); }

// The same file, the same bytes, no conversion: rows of bytesPerRow, or
// blocks of 1 MiB.
void plainRead(benchmark::State& state, std::size_t block) {
  std::vector<uint8_t> buffer(block);
  for (auto _ : state) {
    std::FILE* f = std::fopen(pages().grey.c_str(), "rb");
    if (f == nullptr) {
      state.SkipWithError("cannot open the generated page");
      break;
    }
    std::size_t got;
    uint64_t dark = 0;
    while ((got = std::fread(buffer.data(), 1, block, f)) > 0) dark += buffer[got - 1] < 128;
    benchmark::DoNotOptimize(dark);
    std::fclose(f);
  }
  setRate(state);
}

void BM_PlainReadRows(benchmark::State& state) { plainRead(state, pageWidth); }
void BM_PlainReadBlocks(benchmark::State& state) { plainRead(state, 1 << 20); }

}  // namespace

BENCHMARK(BM_ReaderPass8Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderPass1Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderPacked8Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderPacked1Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadBlocks)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
