#!/usr/bin/python3
"""The perimeter and the fit of filum-batch's objects against exact sums.

Draws COUNT seeded random images of one 8-connected object each (strokes,
blobs and noise, the largest object kept; half of them at 600 dpi, a
quarter at 600 x 300 dpi), runs a build made with
-DCMAKE_CXX_FLAGS=-DFILUM_TRACE_SEGMENTS (it writes every boundary
segment's length to standard error, in hexadecimal: every bit) for the
segments, and one or more builds for their CSV rows. The reference is exact
rational arithmetic (Python's fractions): the perimeter is the sum of the
segment lengths, rounded once to a double; the slope, intercept and r2 of
the least-squares fit of y on x come from the object's pixels, each rounded
once to a 32-bit float. Then, for each build, how many of its printed
perimeters, slopes, intercepts and r2 equal the reference's to every digit,
and by how much the others are off.

usage: /usr/bin/python3 bench/exact-sums.py TRACE_BUILD BUILD [BUILD...]
           [--count 400] [--seed 3] [--dir DIR]
"""
import argparse
import os
import subprocess
import sys
import tempfile
from fractions import Fraction

import numpy as np
from PIL import Image


def largest_object(dark):
    """The largest 8-connected object of a boolean image, alone."""
    height, width = dark.shape
    seen = np.zeros_like(dark)
    best = []
    for y0 in range(height):
        for x0 in range(width):
            if not dark[y0, x0] or seen[y0, x0]:
                continue
            stack, pixels = [(y0, x0)], []
            seen[y0, x0] = True
            while stack:
                y, x = stack.pop()
                pixels.append((y, x))
                for dy in (-1, 0, 1):
                    for dx in (-1, 0, 1):
                        v, u = y + dy, x + dx
                        if 0 <= v < height and 0 <= u < width and dark[v, u] and not seen[v, u]:
                            seen[v, u] = True
                            stack.append((v, u))
            if len(pixels) > len(best):
                best = pixels
    out = np.zeros_like(dark)
    for y, x in best:
        out[y, x] = True
    return out


def draw(rng):
    width, height = int(rng.integers(20, 200)), int(rng.integers(20, 160))
    kind = rng.integers(0, 3)
    yy, xx = np.mgrid[0:height, 0:width]
    if kind == 0:  # strokes
        dark = np.zeros((height, width), bool)
        for _ in range(rng.integers(1, 5)):
            x, thick = rng.integers(0, width), rng.integers(1, 6)
            for y in range(height):
                x = min(max(x + rng.integers(-2, 3), 0), width - 1)
                dark[y, x:x + thick] = True
    elif kind == 1:  # blobs with holes
        dark = np.zeros((height, width), bool)
        for _ in range(rng.integers(1, 5)):
            cy, cx, r = rng.integers(0, height), rng.integers(0, width), rng.integers(2, 30)
            dark |= (yy - cy) ** 2 + (xx - cx) ** 2 <= r * r
        dark &= rng.random((height, width)) > 0.05
    else:  # dense noise: one object full of holes and branches
        dark = rng.random((height, width)) < 0.6
    return largest_object(dark)


def exact_fit(dark, hpw, hph):
    """Slope, intercept and r2 of y on x, exactly, or None (the dashes)."""
    ys, xs = np.nonzero(dark)
    n = len(xs)
    # pixel (column j, line i), 1-based; x = 2 hpw j, y = 2 hph i
    j = [int(v) + 1 for v in xs]
    i = [int(v) + 1 for v in ys]
    sj, si = sum(j), sum(i)
    sjj, sii, sij = sum(v * v for v in j), sum(v * v for v in i), sum(a * b for a, b in zip(j, i))
    cov, vj, vi = n * sij - sj * si, n * sjj - sj * sj, n * sii - si * si
    if vj <= 0 or vi <= 0:
        return None
    fw, fh = Fraction(hpw), Fraction(hph)
    slope = Fraction(cov, vj) * fh / fw
    slope32 = np.float32(float(slope))
    # the intercept from the slope as stored, as the program takes it
    intercept = 2 * fh * Fraction(si, n) - Fraction(float(slope32)) * 2 * fw * Fraction(sj, n)
    r2 = Fraction(cov * cov, vj * vi)
    if np.float32(float(r2)) >= 1:
        return None
    return slope32, np.float32(float(intercept)), np.float32(float(r2))


def csv_rows(build, path, work):
    out = os.path.join(work, "o.csv")
    if os.path.exists(out):
        os.remove(out)
    subprocess.run([os.path.join(build, "bin", "filum-batch"), "--quiet", "--settings", "/dev/null",
                    "--min-area", "0", "--min-ratio", "0", "--lower", "0", "--upper", "140", "--csv", out, path],
                   check=True, stdout=subprocess.DEVNULL)
    lines = open(out).read().splitlines()[1:]
    return [line.split(",") for line in lines]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("trace")
    parser.add_argument("builds", nargs="+")
    parser.add_argument("--count", type=int, default=400)
    parser.add_argument("--seed", type=int, default=3)
    parser.add_argument("--dir")
    args = parser.parse_args()
    work = args.dir or tempfile.mkdtemp(prefix="filum-exact-")
    os.makedirs(work, exist_ok=True)
    tally = {b: {"perimeter": [0, 0, 0.0], "slope": [0, 0, 0.0], "intercept": [0, 0, 0.0], "r2": [0, 0, 0.0]}
             for b in args.builds}
    objects = fits = 0
    for k in range(args.count):
        rng = np.random.default_rng([args.seed, k])
        dark = draw(rng)
        if not dark.any():
            continue
        dpi = [(1, 1), (600, 600), (600, 600), (600, 300)][k % 4]
        # the program takes a resolution per inch as per cm
        hpw, hph = (0.5, 0.5) if dpi == (1, 1) else (0.5 / (dpi[0] / 2.54), 0.5 / (dpi[1] / 2.54))
        path = os.path.join(work, "e%05d.tif" % k)
        image = Image.fromarray(np.where(dark, 0, 255).astype(np.uint8), "L")
        image.save(path, dpi=dpi) if dpi != (1, 1) else image.save(path)
        traced = subprocess.run([os.path.join(args.trace, "bin", "filum-batch"), "--quiet", "--settings",
                                 "/dev/null", "--min-area", "0", "--min-ratio", "0", "--lower", "0", "--upper",
                                 "140", path], capture_output=True, text=True, check=True)
        segments = [float.fromhex(line.split()[1]) for line in traced.stderr.splitlines()
                    if line.startswith("segment ")]
        perimeter = float(sum(Fraction(s) for s in segments))
        fit = exact_fit(dark, hpw, hph)
        objects += 1
        fits += fit is not None
        for build in args.builds:
            rows = csv_rows(build, path, work)
            if len(rows) != 1:
                sys.exit("%s: %d objects from %s" % (path, len(rows), build))
            row = rows[0]
            t = tally[build]
            pairs = [("perimeter", float(row[3]), perimeter)]
            if fit is not None and row[11]:
                pairs += [("slope", float(np.float32(row[11])), float(fit[0])),
                          ("intercept", float(np.float32(row[12])), float(fit[1])),
                          ("r2", float(np.float32(row[13])), float(fit[2]))]
            for name, got, want in pairs:
                entry = t[name]
                if got == want:
                    entry[0] += 1
                else:
                    entry[1] += 1
                    entry[2] = max(entry[2], abs(got - want) / max(abs(want), 1e-300))
    print("%d objects, %d with a fit (in %s)" % (objects, fits, work))
    for build in args.builds:
        print(build)
        for name, (same, off, worst) in tally[build].items():
            print("  %-9s exact %5d  off %5d  (at most %.2g relative)" % (name, same, off, worst))


if __name__ == "__main__":
    main()
