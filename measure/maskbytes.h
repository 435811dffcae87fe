// A binary line of the analysis (16-bit values, any value but 0 an object
// pixel) as bytes of 0 and 1, eight values at a time with SSE2 (part of
// every x86-64 processor); the thinning and the distance transform keep
// their rows as such bytes.
#pragma once

#include <cstdint>
#include <emmintrin.h>

// bytes[1] to bytes[width] from line[1] to line[width].
inline void maskBytes(const uint16_t* line, uint8_t* bytes, uint32_t width) {
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
  uint32_t c = 1;
  for (; c + 8 <= width + 1; c += 8) {
    const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + c));
    const __m128i set = _mm_andnot_si128(_mm_cmpeq_epi16(values, zero), one);  // 1 where not 0
    _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes + c), _mm_packus_epi16(set, set));
  }
  for (; c <= width; ++c) bytes[c] = line[c] != 0;
}
