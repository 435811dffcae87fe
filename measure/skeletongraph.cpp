/*
 * Turns a pixel's 3 x 3 neighbourhood into link bits, counts degree and length share from those
 * bits, and separately turns a squared distance into a diameter; no state is kept.
 */
#include "measure/skeletongraph.h"

#include <cmath>

namespace {

constexpr double diagonalLink = 1.4142135623730951;  // √2

}  // namespace

// mid[x] itself is not read, so the caller must already know it is a skeleton pixel.
uint8_t skeletonLinkBits(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint32_t x) {
  const bool n = up[x] != 0, s = down[x] != 0, w = mid[x - 1] != 0, e = mid[x + 1] != 0;
  // a diagonal neighbour is linked only when neither of the two pixels
  // beside both of them is in the skeleton
  return uint8_t(n * linkNorth | s * linkSouth | w * linkWest | e * linkEast |
                 (up[x - 1] != 0 && !n && !w) * linkNorthWest | (up[x + 1] != 0 && !n && !e) * linkNorthEast |
                 (down[x - 1] != 0 && !s && !w) * linkSouthWest | (down[x + 1] != 0 && !s && !e) * linkSouthEast);
}

SkeletonLinks skeletonLinks(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint32_t x) {
  const uint8_t bits = skeletonLinkBits(up, mid, down, x);
  // North and south-east linked give bits 129: degree 2, share (1 + 1.414) / 2, about 1.207.
  const int orthogonal = __builtin_popcount(bits & 0x0F), diagonal = __builtin_popcount(bits & 0xF0);
  SkeletonLinks links;
  links.degree = uint8_t(orthogonal + diagonal);
  links.share = (orthogonal + diagonal * diagonalLink) / 2;
  return links;
}

// 1 gives 2 √0.75, about 1.73; 0 would give NaN.
double localDiameter(uint32_t squared) { return 2.0 * std::sqrt(double(squared) - 0.25); }
