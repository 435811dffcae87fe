#!/usr/bin/python3
"""The root traits on straight wires at every angle, against their truth.

Draws one straight wire a scan (40 mm long, flat ends, grey 40 on 225,
each pixel the share of its 3 x 3 subpixels inside the wire, noise of SD
4 grey levels) for each resolution, diameter and angle, measures it with
filum-batch --traits (Otsu's thresholds, the defaults) and prints, per
resolution and diameter, the error in percent at 0, 15, 30, 45, 60, 75 and
90 degrees of: the length (the filum length that the class lengths share
out) and the skeleton's length, or with --diameters the mean diameter and
the lumped width (area over length).

usage: /usr/bin/python3 bench/run-wires.py BUILD [--diameters]
"""
import csv
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

ANGLES = (0, 15, 30, 45, 60, 75, 90)


def draw(path, dpi, mm, degrees):
    """The scan; its wire's length in cm."""
    ppmm = dpi / 25.4
    d, length = mm * ppmm, 40 * ppmm
    size, ss = int(length + 4 * d + 40), 3
    yy, xx = np.mgrid[0:size * ss, 0:size * ss]
    yy = (yy + 0.5) / ss - 0.5 - size / 2
    xx = (xx + 0.5) / ss - 0.5 - size / 2
    a = np.deg2rad(degrees)
    along = xx * np.cos(a) + yy * np.sin(a)
    across = -xx * np.sin(a) + yy * np.cos(a)
    inside = (np.abs(along) <= length / 2) & (np.abs(across) <= d / 2)
    cover = inside.reshape(size, ss, size, ss).mean(axis=(1, 3))
    grey = 225 - 185 * cover + np.random.default_rng(1).normal(0, 4, cover.shape)
    Image.fromarray(np.clip(np.rint(grey), 0, 255).astype(np.uint8)).save(path, dpi=(dpi, dpi))
    return length / (dpi / 2.54)


def main():
    batch = os.path.join(sys.argv[1], "bin", "filum-batch")
    diameters = "--diameters" in sys.argv[2:]
    with tempfile.TemporaryDirectory() as work:
        image = os.path.join(work, "wire.tif")
        for dpi in (150, 300, 600):
            for mm in (0.25, 0.5, 1.0, 2.0):
                cells = []
                for degrees in ANGLES:
                    truth = draw(image, dpi, mm, degrees)
                    out = subprocess.run([batch, "--quiet", "--traits", "--csv", "-", image], capture_output=True,
                                         text=True).stdout
                    row = max(csv.DictReader(out.splitlines()), key=lambda r: float(r["length"]))
                    first, second = ("mean_diameter", "width") if diameters else ("length", "skeleton_length")
                    want = mm / 10 if diameters else truth
                    cells.append(f"{100 * (float(row[first]) / want - 1):+.1f} / "
                                 f"{100 * (float(row[second]) / want - 1):+.1f}")
                print(f"| {dpi} | {mm} mm ({mm * dpi / 25.4:.1f} px) | " + " | ".join(cells) + " |", flush=True)


if __name__ == "__main__":
    main()
