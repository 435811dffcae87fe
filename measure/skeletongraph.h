// The links of a skeleton, from three of its rows at a time: two skeleton
// pixels are linked when they are 8-adjacent, except a diagonal pair that
// has a common orthogonal neighbour in the skeleton (the path through that
// neighbour is the link). A link is 1 or √2 long; a pixel's degree is its
// number of links (a tip has 1, a branch point 3 or more), and its share of
// the skeleton's length is half the sum of its links' lengths, so that the
// shares of all pixels add up to the sum of the link lengths.
//
// Also the local diameter of a skeleton pixel from its distance r to the
// nearest background pixel centre (measure/distance.h): the background
// centre lies half a pixel beyond the edge across the object, so the
// diameter is the chord 2 √(r² − ¼) of the circle of radius r at that
// half pixel. On straight wires of 0.25 to 2 mm drawn at 600 dpi at angles
// away from the diagonal its length-weighted mean is within 1.4 % of the
// drawn diameter; the forks of flat ends pull it down (3.3 % on a 2 mm arc
// 16 diameters long). Thinning erodes lines near 45 degrees unevenly (the
// reference's, too), so the mean there is less sure.
#pragma once

#include <cstdint>

struct SkeletonLinks {
  uint8_t degree = 0;  // links of the pixel
  double share = 0.0;  // half the sum of their lengths, in pixels
};

// The neighbours a skeleton pixel is linked to, one bit each: the four
// orthogonal ones in the low nibble, the four diagonal ones in the high.
enum SkeletonLink : uint8_t {
  linkNorth = 1, linkSouth = 2, linkWest = 4, linkEast = 8,
  linkNorthWest = 16, linkNorthEast = 32, linkSouthWest = 64, linkSouthEast = 128,
};

// The links of the skeleton pixel at column x of mid, with up and down the
// rows above and below (every row indexed 1 to width, 0 and width + 1
// background; a row outside the image is all background), as SkeletonLink
// bits.
uint8_t skeletonLinkBits(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint32_t x);

// The same links as a degree and a share of the length.
SkeletonLinks skeletonLinks(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint32_t x);

// The local diameter, in pixels, of a skeleton pixel whose squared distance
// to the background is squared (at least 1).
double localDiameter(uint32_t squared);
