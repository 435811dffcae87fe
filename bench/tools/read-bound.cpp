// The physical bound beside filum-batch's whole-process speed: reads a file
// front to back in 256 KiB blocks (as filum-batch's own reader does) and
// counts the bytes at or below a threshold, sixteen at a time, which is the
// least any analysis of an 8-bit scan must do. Prints the count.
//
//   filum-read-bound FILE [THRESHOLD]    (default 140)
#include <emmintrin.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::size_t blockBytes = 256 * 1024;
alignas(16) unsigned char block[blockBytes];

uint64_t countAtOrBelow(const unsigned char* bytes, std::size_t n, unsigned char threshold) {
  uint64_t count = 0;
  std::size_t i = 0;
  const __m128i limit = _mm_set1_epi8(char(threshold));
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    const __m128i atOrBelow = _mm_cmpeq_epi8(_mm_min_epu8(v, limit), v);
    count += uint64_t(__builtin_popcount(unsigned(_mm_movemask_epi8(atOrBelow))));
  }
  for (; i < n; ++i) count += bytes[i] <= threshold;
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: filum-read-bound FILE [THRESHOLD]\n");
    return 2;
  }
  const int threshold = argc > 2 ? std::atoi(argv[2]) : 140;
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  uint64_t count = 0;
  for (;;) {
    const ssize_t got = read(fd, block, blockBytes);
    if (got < 0) {
      std::perror(argv[1]);
      return 1;
    }
    if (got == 0) break;
    count += countAtOrBelow(block, std::size_t(got), (unsigned char)threshold);
  }
  close(fd);
  std::printf("%llu\n", (unsigned long long)count);
  return 0;
}
