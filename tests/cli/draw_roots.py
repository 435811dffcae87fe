#!/usr/bin/python3
"""Scans of known roots for the root traits' ground truth: dark (grey 40)
on light (225) at 600 dpi with mild noise (4 grey levels), each pixel
drawn by the share of its 3 x 3 subpixels inside the root, every root with
flat ends.

usage: draw_roots.py wires|systems|scan IMAGE.tif [--light] > TRUTH.txt

wires: eight separate roots, 0.25, 0.5, 1 and 2 mm thick, one straight
and one curved of each; a truth line per root: "straight|arc MM LENGTH_PX".
systems: two connected root systems, a 2 mm and a 1 mm main axis, each
with three laterals of 0.5 mm and three of 0.25 mm at 50 degrees; a truth
line per system and size: "SYSTEM MM LENGTH_PX", the laterals' length
counted outside the main axis.
scan: the eight wires on a larger glass, as a lab scans them: an 8 mm
ruler with a notch every millimetre along the left edge and a printed
label (five lines of print on a paper) below the roots; the wires' truth
lines, then "roots LEFT TOP WIDTH HEIGHT", the rectangle in pixels that
holds the roots and nothing else.
--light: light roots (grey 225) on dark felt (40), the ruler light too and
the label a light paper with dark print.
"""
import sys

import numpy
from PIL import Image

rng = numpy.random.default_rng(5)
PPMM = 600 / 25.4


def paint(cover, near, d, box, ss=3):
    y0, y1, x0, x1 = box
    yy, xx = numpy.mgrid[y0 * ss:y1 * ss, x0 * ss:x1 * ss]
    yy = (yy + 0.5) / ss - 0.5
    xx = (xx + 0.5) / ss - 0.5
    c = (near(xx, yy) <= d / 2).reshape(y1 - y0, ss, x1 - x0, ss).mean(axis=(1, 3))
    cover[y0:y1, x0:x1] = numpy.maximum(cover[y0:y1, x0:x1], c)


def segment(xa, ya, xb, yb):
    """The distance to the segment's line within its span: flat ends."""
    dx, dy = xb - xa, yb - ya
    length = numpy.hypot(dx, dy)

    def near(x, y):
        t = ((x - xa) * dx + (y - ya) * dy) / (length * length)
        return numpy.where((t >= 0) & (t <= 1), numpy.abs((x - xa) * dy - (y - ya) * dx) / length, 1e9)
    return near, length


def arc(cx, cy, radius, a0, a1):
    def near(x, y):
        a = numpy.arctan2(y - cy, x - cx)
        return numpy.where((a >= a0) & (a <= a1), numpy.abs(numpy.hypot(x - cx, y - cy) - radius), 1e9)
    return near, radius * (a1 - a0)


def wires():
    h, w = 1500, 2000
    cover = numpy.zeros((h, w))
    truth = []
    for k, mm in enumerate((0.25, 0.5, 1.0, 2.0)):
        d = mm * PPMM
        a = (7 + 11 * k) * numpy.pi / 180
        x = 120 + 160 * k
        near, length = segment(x, 100, x + 120 * numpy.sin(a), 100 + 1200 * numpy.cos(a))
        paint(cover, near, d, (40, 1400, int(x - 60), int(x + 260)))
        truth.append(("straight", mm, length))
        radius = 400 + 250 * k
        cx, cy = 1950, 1450
        near, length = arc(cx, cy, radius, -numpy.pi * 0.97, -numpy.pi * 0.53)
        paint(cover, near, d, (max(0, int(cy - radius - 60)), h, max(0, int(cx - radius - 60)), w))
        truth.append(("arc", mm, length))
    return cover, truth


def systems():
    h, w = 1500, 1500
    cover = numpy.zeros((h, w))
    truth = []
    laterals = ((0.5, 1, 300), (0.25, -1, 420), (0.5, -1, 640), (0.25, 1, 760), (0.5, 1, 1000), (0.25, -1, 1150))
    for system, (main_mm, x0) in enumerate(((2.0, 350), (1.0, 1050))):
        main_d = main_mm * PPMM
        near, length = segment(x0, 80, x0 + 40, 1420)
        paint(cover, near, main_d, (40, 1460, x0 - 80, x0 + 120))
        visible = {main_mm: length, 0.25: 0.0, 0.5: 0.0}
        a = numpy.radians(50)
        for mm, side, y in laterals:
            xa = x0 + 40 * (y - 80) / 1340
            lateral = 300 if mm == 0.5 else 220
            xb, yb = xa + side * lateral * numpy.sin(a), y + lateral * numpy.cos(a)
            near, length = segment(xa, y, xb, yb)
            box = (max(0, int(min(y, yb) - 40)), min(h, int(max(y, yb) + 40)),
                   max(0, int(min(xa, xb) - 40)), min(w, int(max(xa, xb) + 40)))
            paint(cover, near, mm * PPMM, box)
            visible[mm] += length - (main_d / 2) / numpy.sin(a)
        truth += [(system, mm, v) for mm, v in visible.items()]
    return cover, truth


def scan(light):
    roots, truth = wires()
    pad_left, pad_bottom = 300, 350
    h, w = roots.shape[0] + pad_bottom, roots.shape[1] + pad_left
    cover = numpy.zeros((h, w))
    cover[:roots.shape[0], pad_left:] = roots
    ruler = int(round(8 * PPMM))
    cover[40:h - 40, 40:40 + ruler] = 1
    for k in range(int((h - 80) / PPMM)):  # a notch of 0.3 by 2 mm every millimetre
        y = int(40 + k * PPMM)
        cover[y:y + 7, 40 + ruler - 47:40 + ruler] = 0
    paper, print_value = (1, 0) if light else (0, 1)
    cover[1560:1800, 500:1700] = paper
    for k, length in enumerate((1000, 700, 850, 400, 950)):
        y = 1585 + 42 * k
        cover[y:y + 14, 540:540 + length] = print_value
    truth.append(("roots", pad_left, 0, roots.shape[1], roots.shape[0]))
    return cover, truth


def main():
    light = "--light" in sys.argv[3:]
    kinds = {"wires": wires, "systems": systems, "scan": lambda: scan(light)}
    cover, truth = kinds[sys.argv[1]]()
    if light:
        cover = 1 - cover  # the ground is what was drawn dark
    grey = 225 - 185 * cover + rng.normal(0, 4, cover.shape)
    Image.fromarray(numpy.clip(grey, 0, 255).astype(numpy.uint8)).save(sys.argv[2], dpi=(600, 600))
    for line in truth:
        print(*line)


if __name__ == "__main__":
    main()
