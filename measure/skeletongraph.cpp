#include "measure/skeletongraph.h"

#include <cmath>

namespace {

constexpr double diagonalLink = 1.4142135623730951;  // √2

}  // namespace

SkeletonLinks skeletonLinks(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint32_t x) {
  SkeletonLinks links;
  const bool n = up[x] != 0, s = down[x] != 0, w = mid[x - 1] != 0, e = mid[x + 1] != 0;
  const int orthogonal = n + s + w + e;
  double length = orthogonal;
  int degree = orthogonal;
  // a diagonal neighbour is linked only when neither of the two pixels
  // beside both of them is in the skeleton
  const bool diagonals[4] = {up[x - 1] != 0 && !n && !w, up[x + 1] != 0 && !n && !e,
                             down[x - 1] != 0 && !s && !w, down[x + 1] != 0 && !s && !e};
  for (bool linked : diagonals) {
    if (!linked) continue;
    ++degree;
    length += diagonalLink;
  }
  links.degree = uint8_t(degree);
  links.share = length / 2;
  return links;
}

double localDiameter(uint32_t squared) { return 2.0 * std::sqrt(double(squared) - 0.25); }
