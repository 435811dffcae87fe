#!/usr/bin/python3
"""Synthetic scanner-like images for the benchmarks.

Thin dark curved objects (roots: smooth random walks of 2 to 6 pixels
width that branch and cross) on a noisy light background, in three sizes
(2000 x 3000, 5100 x 7000 = A4 at 600 dpi, 10200 x 14000), 8-bit grey and
1-bit. The pixels are drawn with numpy and written as PGM/PBM; netpbm's
pnmtotiff, which streams row by row, turns them into TIFF files.

The comb (--sizes comb) is the tracker's worst case: 1001 x 65535 bilevel,
rows alternating between a comb of 500 one-pixel teeth and a solid row, so
that every other line joins 500 records and the next forks them again; the
stripes beside it have the same 500 runs on every line, without a join or a
fork, and give the plain cost of that many runs. comb4000 is the comb of
4000 teeth (8001 x 8191: as many teeth as the comb's, on an eighth of the
lines), for the cost a tooth takes as the records of a line grow.
--comb-height=N gives both combs N lines (shorter ones for callgrind).

usage: /usr/bin/python3 bench/make-images.py [OUTDIR] [--sizes small,a4,large,comb,comb4000]
           [--comb-height=N]
Writes OUTDIR/NAME-8bit.tif and OUTDIR/NAME-1bit.tif, and for comb
OUTDIR/comb-1bit.tif and OUTDIR/stripes-1bit.tif, for comb4000
OUTDIR/comb4000-1bit.tif (default OUTDIR: bench/images). The same seed
always gives the same images.
"""
import os
import subprocess
import sys

try:
    import numpy as np
except ImportError:
    sys.exit("make-images.py needs numpy (apt-get install python3-numpy; run it with /usr/bin/python3)")

SIZES = {"small": (2000, 3000), "a4": (5100, 7000), "large": (10200, 14000)}
BACKGROUND = 214   # light scanner background
NOISE = 10         # +- grey levels of background noise
OBJECT = 60        # dark objects
THRESHOLD = 140    # 8-bit pixels up to this value are objects in the benchmarks


def draw_curve(image, rng, x, y, angle, length, radius, depth):
    """A smooth random walk from (x, y), stamped as a disc every half pixel,
    with side branches that start from it."""
    h, w = image.shape
    steps = int(length * 2)
    turns = np.cumsum(rng.normal(0.0, 0.02, steps))
    angles = angle + turns
    xs = x + np.cumsum(np.cos(angles) * 0.5)
    ys = y + np.cumsum(np.sin(angles) * 0.5)
    r = int(radius)
    for dy in range(-r, r + 1):
        for dx in range(-r, r + 1):
            if dx * dx + dy * dy > radius * radius:
                continue
            px = np.rint(xs + dx).astype(np.int64)
            py = np.rint(ys + dy).astype(np.int64)
            keep = (px >= 0) & (px < w) & (py >= 0) & (py < h)
            image[py[keep], px[keep]] = OBJECT + rng.integers(-8, 8)
    if depth > 0:
        for _ in range(rng.integers(1, 5)):
            at = rng.integers(0, steps)
            side = 1 if rng.random() < 0.5 else -1
            draw_curve(image, rng, xs[at], ys[at], angles[at] + side * rng.uniform(0.4, 1.2),
                       length * rng.uniform(0.15, 0.4), max(1.0, radius * 0.7), depth - 1)


def make_image(width, height, seed):
    rng = np.random.default_rng(seed)
    image = np.empty((height, width), dtype=np.uint8)
    for top in range(0, height, 1024):  # noise in bands, to keep memory near the image's own
        band = image[top:top + 1024]
        band[:] = rng.integers(BACKGROUND - NOISE, BACKGROUND + NOISE + 1, band.shape, dtype=np.uint8)
    # dust: isolated dark specks, a few per megapixel
    specks = int(width * height / 200000)
    image[rng.integers(0, height, specks), rng.integers(0, width, specks)] = OBJECT + 30
    roots = max(4, int(width * height / 250000))
    for _ in range(roots):
        draw_curve(image, rng, rng.uniform(0, width), rng.uniform(0, height), rng.uniform(0, 2 * np.pi),
                   rng.uniform(0.2, 0.6) * max(width, height), rng.uniform(1.0, 3.0), 2)
    return image


def write_tiff(path, header, data):
    source = path + ".pnm"
    with open(source, "wb") as out:
        out.write(header)
        out.write(data)
    with open(path, "wb") as out:
        subprocess.run(["pnmtotiff", source], stdout=out, stderr=subprocess.DEVNULL, check=True)
    os.remove(source)


def make_comb(outdir, teeth=500, height=65535):
    """The comb of `teeth` one-pixel teeth (2 x teeth + 1 columns) and, for
    500 teeth, the stripes of the same runs. Named comb (500 teeth) or
    combN."""
    width = 2 * teeth + 1
    comb = np.zeros(width, dtype=bool)
    comb[0:2 * teeth:2] = True
    solid = np.ones(width, dtype=bool)
    comb_row, solid_row = np.packbits(comb).tobytes(), np.packbits(solid).tobytes()
    rows = [comb_row, solid_row] * (height // 2) + [comb_row]
    header = b"P4\n%d %d\n" % (width, height)
    name = "comb" if teeth == 500 else "comb%d" % teeth
    write_tiff(os.path.join(outdir, name + "-1bit.tif"), header, b"".join(rows))
    if teeth == 500:
        write_tiff(os.path.join(outdir, "stripes-1bit.tif"), header, comb_row * height)
    print("%s: %d x %d" % (name, width, height))


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    sizes = list(SIZES)
    comb_height = None
    for a in sys.argv[1:]:
        if a.startswith("--sizes"):
            sizes = a.split("=", 1)[1].split(",")
        if a.startswith("--comb-height"):
            comb_height = int(a.split("=", 1)[1])
    outdir = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "images")
    os.makedirs(outdir, exist_ok=True)
    for name in sizes:
        if name == "comb":
            make_comb(outdir, 500, comb_height or 65535)
            continue
        if name == "comb4000":  # as many teeth as the comb on an eighth of its lines
            make_comb(outdir, 4000, comb_height or 8191)
            continue
        width, height = SIZES[name]
        image = make_image(width, height, seed=width * 7 + height)
        write_tiff(os.path.join(outdir, name + "-8bit.tif"), b"P5\n%d %d\n255\n" % (width, height), image.tobytes())
        bits = np.packbits(image <= THRESHOLD, axis=1)  # PBM: 1 is black, rows padded to bytes
        write_tiff(os.path.join(outdir, name + "-1bit.tif"), b"P4\n%d %d\n" % (width, height), bits.tobytes())
        print("%s: %d x %d" % (name, width, height))


if __name__ == "__main__":
    main()
