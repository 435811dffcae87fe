/*
 * Packs rows of 16-bit pixels into 64-bit words, comparing sixteen values at a time where SSE2 is
 * at hand and one at a time for the rest, and leaves the shift by one column and the clear margins
 * to fillBitRow.
 */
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
    // Signed saturation keeps 0 and -1 as they are, so each value leaves one byte and thus one
    // mask bit.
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
  fillBitRow(width, row, [line](uint32_t at, uint32_t n) { return nonzeroBits(line + 1 + at, n); });
}
