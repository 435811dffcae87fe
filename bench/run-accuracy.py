#!/usr/bin/python3
"""The root traits against the known truth of drawn scans.

Draws the scans of tests/cli/draw_roots.py (separate wires and two root
systems, 0.25 to 2 mm, 600 dpi, flat ends, grey edges, noise), measures
them with filum-batch --traits and the options given (the defaults when
none), with class edges between the sizes, and prints per scan the tips
and branch points (truth: 16 and 0 for the wires, 16 and 12 for the
systems) and each size's error in percent in the length of its class, its
surface and its volume.

With --noise SD (and --blur PX) the scans get Gaussian noise of that
SD in grey levels (after a Gaussian blur of that many pixels) first.

usage: /usr/bin/python3 bench/run-accuracy.py BUILD [--noise SD] [--blur PX] [OPTION ...]
"""
import csv
import math
import os
import subprocess
import sys
import tempfile

SIZES = [0.25, 0.5, 1.0, 2.0]
PX_PER_CM = 600 / 2.54


def spoil(image, noise, blur):
    """Blurs the scan and adds noise, seeded."""
    import numpy
    from PIL import Image
    from scipy import ndimage
    grey = numpy.asarray(Image.open(image)).astype(float)
    if blur > 0:
        grey = ndimage.gaussian_filter(grey, blur)
    grey += numpy.random.default_rng(2).normal(0, noise, grey.shape)
    Image.fromarray(numpy.clip(numpy.rint(grey), 0, 255).astype(numpy.uint8)).save(image, dpi=(600, 600))


def main():
    build, extra = sys.argv[1], sys.argv[2:]
    noise = blur = 0.0
    while extra and extra[0] in ("--noise", "--blur"):
        if extra[0] == "--noise":
            noise = float(extra[1])
        else:
            blur = float(extra[1])
        extra = extra[2:]
    batch = os.path.join(build, "bin", "filum-batch")
    draw = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "cli", "draw_roots.py")
    with tempfile.TemporaryDirectory() as work:
        for scan in ("wires", "systems"):
            image = os.path.join(work, scan + ".tif")
            truth_text = subprocess.run([sys.executable, draw, scan, image], capture_output=True, text=True,
                                        check=True).stdout
            if noise > 0:
                spoil(image, noise, blur)
            length = [0.0] * len(SIZES)
            for line in truth_text.splitlines():
                words = line.split()
                length[SIZES.index(float(words[1]))] += float(words[2]) / PX_PER_CM
            out = subprocess.run([batch, "--quiet", "--traits", "--diameter-classes", "0.35mm,0.7mm,1.4mm",
                                  "--images-csv", "-", *extra, image], capture_output=True, text=True).stdout
            row = list(csv.DictReader(out.splitlines()))[0]

            def errors(prefix, truth):
                got = [float(row[k]) for k in row if k.startswith(prefix)]
                return " ".join(f"{100 * (g - t) / t:+.1f}" for g, t in zip(got, truth))
            surface = [math.pi * s / 10 * l for s, l in zip(SIZES, length)]
            volume = [math.pi / 4 * (s / 10) ** 2 * l for s, l in zip(SIZES, length)]
            spoilt = f" noise {noise:g}" + (f" blur {blur:g}" if blur else "") if noise else ""
            print(f"{scan}{spoilt} {' '.join(extra) or '(defaults)'}: tips {row['tips']}, branch points "
                  f"{row['branch_points']}; length {errors('length_', length)}; surface "
                  f"{errors('surface_', surface)}; volume {errors('volume_', volume)} (%, 0.25 0.5 1 2 mm)")


if __name__ == "__main__":
    main()
