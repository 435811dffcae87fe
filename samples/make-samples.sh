#!/bin/bash
# Writes the bundled sample scans with ImageMagick and libtiff's tiffcp:
# thin dark roots, curved and branching, on a light, slightly noisy
# background, 400 x 300 pixels at 300 dpi. Run it from anywhere; it
# writes beside itself.
#
#   roots-grey8.tif    8-bit grey, one strip
#   roots-grey4.tif    4-bit grey
#   roots-bilevel.tif  bilevel (a thresholded copy of the grey scan)
#   roots-strips.tif   8-bit grey in strips of 16 rows
#   roots-mm.tif       8-bit grey, big-endian ("MM"), strips of 32 rows
#
# Needs: imagemagick libtiff-tools. The noise is seeded, so the files are
# the same on every run.
set -euo pipefail
cd "$(dirname "$0")"
scan=$(mktemp --suffix=.pgm)
trap 'rm -f "$scan"' EXIT

# Each root is a cubic Bezier curve (start, two control points, end, and a
# stroke width), drawn as 40 short straight strokes: this ImageMagick
# closes a stroked path or polyline back to its start. Branches start on
# their parent.
roots='
30 20 90 80 60 170 120 280 3
78 110 110 120 140 110 170 150 2
95 200 70 220 50 240 40 290 2
220 10 260 90 200 160 250 290 3
235 120 280 130 310 110 350 160 2
310 125 320 170 300 200 330 240 2
300 30 340 40 360 20 385 70 2
150 40 170 60 160 80 185 95 2
'
strokes=$(echo "$roots" | awk 'NF == 9 {
  printf " -strokewidth %d", $9
  for (i = 0; i < 40; i++) {
    for (k = 0; k < 2; k++) {
      t = (i + k) / 40; u = 1 - t
      x[k] = u*u*u*$1 + 3*u*u*t*$3 + 3*u*t*t*$5 + t*t*t*$7
      y[k] = u*u*u*$2 + 3*u*u*t*$4 + 3*u*t*t*$6 + t*t*t*$8
    }
    printf " -draw \"line %.1f,%.1f %.1f,%.1f\"", x[0], y[0], x[1], y[1]
  }
}')
eval convert -size 400x300 "xc:'gray(226)'" -stroke "'gray(100)'" $strokes \
  -seed 7 -attenuate 0.35 +noise Gaussian \
  -blur 0x0.6 -colorspace Gray -depth 8 "$scan"

convert "$scan" -units PixelsPerInch -density 300 -compress none roots-grey8.tif
convert "$scan" -units PixelsPerInch -density 300 -depth 4 -compress none roots-grey4.tif
convert "$scan" -threshold 70% -units PixelsPerInch -density 300 -monochrome -depth 1 -compress none roots-bilevel.tif
tiffcp -r 16 roots-grey8.tif roots-strips.tif
tiffcp -B -r 32 roots-grey8.tif roots-mm.tif
ls -l ./*.tif
