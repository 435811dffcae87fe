#!/usr/bin/python3
"""Byte-for-byte comparison of two builds of filum-batch on seeded random images.

Draws COUNT small images from SEED (Pillow writes the TIFF files: 1-bit and
8-bit, 1 to 200 columns across the 64-pixel words, 1 to 120 rows; noise of
every density, strokes, blobs, combs and stripes, empty and full images),
runs both builds over them with every binary operation at coefficients 1, 3
and 8, both polarities, the traits, and every text output besides the
manifest (whose version and times differ by design), and compares each
output file. Exit status 1 on the first difference, with its file named.

usage: /usr/bin/python3 scripts/random-identity.py OLD_BUILD NEW_BUILD
           [--count 20000] [--seed 1] [--dir DIR]
"""
import argparse
import filecmp
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

CHUNK = 1000  # images per run; the outputs of later runs are appended

RUNS = [("none", ["--op", "none"])]
for op in ["dilate", "erode", "open", "close"]:
    for coef in [1, 3, 8]:
        RUNS.append((f"{op}{coef}", ["--op", op, "--coef", str(coef)]))
RUNS.append(("invert", ["--invert", "--lower", "100", "--upper", "255"]))
RUNS.append(("nodetail", ["--op", "close", "--coef", "2", "--no-position", "--no-slope",
                          "--min-area", "3", "--min-ratio", "1.5"]))
RUNS.append(("traits", ["--op", "open", "--coef", "5", "--traits", "--diameter-classes", "2,4,8",
                        "--max-diameter", "40", "--prune", "3"]))


def draw(rng):
    """One random binary pattern (True = dark) and whether it is stored as 1 bit."""
    width = int(rng.choice([rng.integers(1, 9), rng.integers(1, 70), rng.integers(60, 201)]))
    height = int(rng.choice([rng.integers(1, 5), rng.integers(1, 121)]))
    kind = rng.integers(0, 6)
    if kind == 0:  # noise of any density
        dark = rng.random((height, width)) < rng.random()
    elif kind == 1:  # strokes: random walks 1 to 4 pixels wide
        dark = np.zeros((height, width), bool)
        for _ in range(rng.integers(1, 8)):
            x, thick = rng.integers(0, width), rng.integers(1, 5)
            for y in range(height):
                x = min(max(x + rng.integers(-2, 3), 0), width - 1)
                dark[y, x:x + thick] = True
        dark |= rng.random((height, width)) < 0.02
    elif kind == 2:  # blobs with holes
        yy, xx = np.mgrid[0:height, 0:width]
        dark = np.zeros((height, width), bool)
        for _ in range(rng.integers(1, 6)):
            cy, cx, r = rng.integers(0, height), rng.integers(0, width), rng.integers(1, 20)
            dark |= (yy - cy) ** 2 + (xx - cx) ** 2 <= r * r
        dark &= rng.random((height, width)) > 0.05
    elif kind == 3:  # combs: rows of teeth between solid rows
        dark = np.zeros((height, width), bool)
        dark[::2, :] = True
        dark[1::2, ::int(rng.integers(2, 5))] = True
    elif kind == 4:  # stripes, vertical or diagonal
        step = int(rng.integers(2, 6))
        yy, xx = np.mgrid[0:height, 0:width]
        dark = ((xx + (yy if rng.random() < 0.5 else 0)) % step) == 0
    else:  # empty or full
        dark = np.full((height, width), bool(rng.random() < 0.5))
    return dark, bool(rng.random() < 0.4)


def write_images(directory, count, seed):
    paths = []
    for i in range(count):
        rng = np.random.default_rng([seed, i])
        dark, bilevel = draw(rng)
        path = os.path.join(directory, f"r{i:05d}.tif")
        if bilevel:
            Image.fromarray(~dark).convert("1").save(path)  # white background
        else:
            grey = np.where(dark, rng.integers(0, 141, dark.shape), rng.integers(141, 256, dark.shape))
            Image.fromarray(grey.astype(np.uint8), "L").save(path)
        paths.append(path)
    return paths


def run_build(build, paths, out):
    batch = os.path.join(build, "bin", "filum-batch")
    os.makedirs(out, exist_ok=True)
    settings = os.path.join(out, "t.vok")
    with open(settings, "w", newline="") as f:  # thresholds 0 to 140, coefficient and the rest default
        f.write("\r\n\r\n\r\n140\r\n0\r\n")
    for name, options in RUNS:
        folder = os.path.join(out, name)
        os.makedirs(folder, exist_ok=True)
        files = ["--summary", "s.txt", "--objects", "o.txt", "--csv", "o.csv", "--images-csv", "i.csv",
                 "--profile", "p.csv"]
        for start in range(0, len(paths), CHUNK):
            argv = [batch, "--quiet", "--jobs", "4", "--settings", settings] + options + files
            argv += ["--"] + paths[start:start + CHUNK]
            with open(os.path.join(folder, "stdout.txt"), "ab") as stdout, \
                 open(os.path.join(folder, "stderr.txt"), "ab") as stderr:
                code = subprocess.run(argv, cwd=folder, stdout=stdout, stderr=stderr).returncode
                stdout.write(f"exit {code}\n".encode())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--count", type=int, default=20000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--dir")
    args = parser.parse_args()
    work = args.dir or tempfile.mkdtemp(prefix="filum-random-")
    images = os.path.join(work, "images")
    os.makedirs(images, exist_ok=True)
    paths = write_images(images, args.count, args.seed)
    for label, build in (("old", args.old), ("new", args.new)):
        run_build(os.path.abspath(build), paths, os.path.join(work, label))
    compared = 0
    for name, _ in RUNS:
        for file in sorted(os.listdir(os.path.join(work, "old", name))):
            a, b = os.path.join(work, "old", name, file), os.path.join(work, "new", name, file)
            if not os.path.exists(b) or not filecmp.cmp(a, b, shallow=False):
                sys.exit(f"differs: {name}/{file} (in {work})")
            compared += 1
    print(f"{args.count} images, {len(RUNS)} runs, {compared} files: identical (in {work})")


if __name__ == "__main__":
    main()
