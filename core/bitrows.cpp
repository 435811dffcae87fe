#include "core/bitrows.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Bit i: whether values[i] is not 0, for i below n (at most 64).
inline uint64_t nonzeroBits(const uint16_t* values, uint32_t n) {
  uint64_t bits = 0;
  uint32_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i)), zero);
    const __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i + 8)), zero);
    const uint32_t zeros = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(a, b)));  // a zero value: its bit set
    bits |= uint64_t(~zeros & 0xFFFF) << i;
  }
#endif
  for (; i < n; ++i) bits |= uint64_t(values[i] != 0) << i;
  return bits;
}

}  // namespace

void clearBits(uint64_t* row, uint32_t width) { std::memset(row, 0, sizeof(uint64_t) * bitRowWords(width)); }

void packLine(const uint16_t* line, uint32_t width, uint64_t* row) {
  // the values of columns at + 1 to at + 64 go to bits 1 to 64 above bit 64 w
  uint64_t carry = 0;
  uint32_t w = 0;
  for (uint32_t at = 0; at < width; at += 64, ++w) {
    const uint64_t bits = nonzeroBits(line + 1 + at, width - at < 64 ? width - at : 64);
    row[w] = (bits << 1) | carry;
    carry = bits >> 63;
  }
  row[w++] = carry;
  for (const uint32_t words = bitRowWords(width); w < words; ++w) row[w] = 0;
}

void unpackBits(const uint64_t* row, uint32_t width, uint16_t* line) {
  for (uint32_t j = 0; j <= width + 1; ++j) line[j] = uint16_t(bitAt(row, j));
}

void clearBorders(uint64_t* row, uint32_t width) {
  row[0] &= ~uint64_t(1);
  const uint32_t words = bitRowWords(width);
  const uint32_t past = width + 1;  // the first column to clear
  const uint32_t word = past >> 6;
  row[word] &= (uint64_t(1) << (past & 63)) - 1;
  for (uint32_t w = word + 1; w < words; ++w) row[w] = 0;
}
