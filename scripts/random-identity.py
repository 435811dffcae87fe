#!/usr/bin/python3
"""Byte-for-byte comparison of two builds of filum-batch on seeded random images.

Draws COUNT small images from SEED (Pillow writes the TIFF files: 1-bit and
8-bit, 1 to 200 columns across the 64-pixel words, 1 to 120 rows; noise of
every density, strokes, blobs, combs and stripes, empty and full images),
runs both builds over them with every binary operation at coefficients 1, 3
and 8, both polarities, the traits, and every text output besides the
manifest (whose version and times differ by design), and compares each
output file. Exit status 1 on the first difference, with its file named.

With --digits the two builds may differ in the last digits of their
numbers (a change of arithmetic, such as sums made exact): files that are
not byte-identical are compared token by token, every text between numbers
must be equal and every number within --tolerance (relative) plus two units
of its last printed digit; the numbers that differ are counted by run and
file, with the largest difference. --new-env NAME=VALUE runs the new build
with that in its environment (twice the same build with another order of
the tracker's events: FILUM_TRACKER_ORDER=reverse).

usage: /usr/bin/python3 scripts/random-identity.py OLD_BUILD NEW_BUILD
           [--count 20000] [--seed 1] [--dir DIR]
           [--digits] [--tolerance 2e-6] [--new-env NAME=VALUE]
"""
import argparse
import filecmp
import os
import re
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


def run_build(build, paths, out, env=None):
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
                code = subprocess.run(argv, cwd=folder, stdout=stdout, stderr=stderr, env=env).returncode
                stdout.write(f"exit {code}\n".encode())


NUMBER = re.compile(rb"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?")


def last_digit(token):
    """The value of one unit in the last printed digit of a number."""
    mantissa, _, exponent = token.lower().partition(b"e")
    decimals = len(mantissa.partition(b".")[2])
    return 10.0 ** (int(exponent or 0) - decimals)


def compare_digits(a, b, tolerance, counts, key):
    """Whether two files agree but for last digits; counts the numbers that differ."""
    x, y = open(a, "rb").read(), open(b, "rb").read()
    if NUMBER.split(x) != NUMBER.split(y):
        return False
    for p, q in zip(NUMBER.findall(x), NUMBER.findall(y)):
        if p == q:
            continue
        u, v = float(p), float(q)
        allowed = tolerance * max(abs(u), abs(v)) + 2 * max(last_digit(p), last_digit(q))
        if abs(u - v) > allowed:
            print(f"  {key}: {p.decode()} against {q.decode()}")
            return False
        entry = counts.setdefault(key, [0, 0.0])
        entry[0] += 1
        entry[1] = max(entry[1], abs(u - v) / max(abs(u), abs(v)))
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--count", type=int, default=20000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--dir")
    parser.add_argument("--digits", action="store_true")
    parser.add_argument("--tolerance", type=float, default=2e-6)
    parser.add_argument("--new-env", action="append", default=[])
    args = parser.parse_args()
    work = args.dir or tempfile.mkdtemp(prefix="filum-random-")
    images = os.path.join(work, "images")
    os.makedirs(images, exist_ok=True)
    paths = write_images(images, args.count, args.seed)
    new_env = dict(os.environ)
    for setting in args.new_env:
        name, _, value = setting.partition("=")
        new_env[name] = value
    for label, build, env in (("old", args.old, None), ("new", args.new, new_env)):
        run_build(os.path.abspath(build), paths, os.path.join(work, label), env)
    compared, counts = 0, {}
    for name, _ in RUNS:
        for file in sorted(os.listdir(os.path.join(work, "old", name))):
            a, b = os.path.join(work, "old", name, file), os.path.join(work, "new", name, file)
            same = os.path.exists(b) and filecmp.cmp(a, b, shallow=False)
            if not same and not (args.digits and os.path.exists(b) and
                                 compare_digits(a, b, args.tolerance, counts, f"{name}/{file}")):
                sys.exit(f"differs: {name}/{file} (in {work})")
            compared += 1
    for key, (n, largest) in sorted(counts.items()):
        print(f"  {key}: {n} numbers in their last digits, at most {largest:.2g} relative")
    verdict = "identical but for last digits" if counts else "identical"
    print(f"{args.count} images, {len(RUNS)} runs, {compared} files: {verdict} (in {work})")


if __name__ == "__main__":
    main()
