#!/usr/bin/python3
"""Whole-process speed and peak memory of filum-batch.

For each benchmark image (bench/make-images.py): the read-and-threshold
bound (bench/tools/read-bound.cpp: the file read in 256 KiB blocks and its
bytes at or below the threshold counted), then filum-batch on one core
(--jobs 1) without a binary operation and with each of the four at
coefficients 1 and 3, each run three times; the best wall time as
megapixels per second, with the largest peak resident memory of the runs
(GNU time's, of that child alone). Then the comb against the stripes, the
stored forms, and --jobs N on N copies of the A4 image against --jobs 1.

With --before=OLD_BUILD_DIR the two builds run side by side in one
interleaved run (each round runs the old build, then the new one, on the
same image and setting; the bound runs in the same rounds): a row for each
on every image, the comb, the stripes and the comb of 4000 teeth, and
nothing else.

usage: /usr/bin/python3 bench/run-bench.py BUILD_DIR [IMAGE_DIR] [--jobs N] [--before=OLD_BUILD_DIR]
"""
import os
import subprocess
import sys
import tempfile
import time

OPS = ["none", "dilate", "erode", "open", "close"]
COLUMNS = ["none"] + ["%s %d" % (op, coef) for op in OPS[1:] for coef in (1, 3)]


def run(argv):
    """(seconds, peak KiB) of one run of argv, its output discarded. The peak
    is GNU time's (getrusage of the child alone): a child forked from this
    Python process would count Python's own pages too."""
    with tempfile.NamedTemporaryFile(mode="r", suffix=".rss") as rss:
        start = time.perf_counter()
        with open(os.devnull, "wb") as null:
            done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss.name] + argv, stdout=null, stderr=null)
        seconds = time.perf_counter() - start
        if done.returncode != 0:
            sys.exit("failed: " + " ".join(argv))
        return seconds, int(rss.read().split()[-1])


def best(argv, rounds=3):
    results = [run(argv) for _ in range(rounds)]
    return min(r[0] for r in results), max(r[1] for r in results)


def best_of_each(variants, rounds=3):
    """best() of each argv in variants, their runs interleaved round by round."""
    results = [[] for _ in variants]
    for _ in range(rounds):
        for k, argv in enumerate(variants):
            results[k].append(run(argv))
    return [(min(r[0] for r in rs), max(r[1] for r in rs)) for rs in results]


def pages(images):
    """(name, path, megapixels) of each benchmark page there is."""
    for name in ["small", "a4", "large"]:
        for depth in ["8bit", "1bit"]:
            path = os.path.join(images, "%s-%s.tif" % (name, depth))
            if os.path.exists(path):
                width, height = size_of(path)
                yield name + "-" + depth, path, width * height / 1e6


def compare(old, new, images, settings):
    """The old and the new build side by side, interleaved."""
    bound = os.path.join(new, "bench", "filum-read-bound")
    common = ["--quiet", "--jobs", "1", "--settings", settings]
    print("MP/s, one core, whole process, best of three, interleaved; peak MiB the largest of the runs")
    print("%-20s %7s" % ("image", "bound") + "".join(" %9s" % c for c in COLUMNS) + " %9s" % "peak MiB")
    for page, path, mp in pages(images):
        rows = {"before": "", "after": ""}
        peaks = {"before": [], "after": []}
        bound_seconds = None
        for column in COLUMNS:
            op, _, coef = column.partition(" ")
            options = ["--op", op] + (["--coef", coef] if coef else []) + [path]
            variants = [[os.path.join(old, "bin", "filum-batch")] + common + options,
                        [os.path.join(new, "bin", "filum-batch")] + common + options]
            if bound_seconds is None:
                variants.append([bound, path])
            measured = best_of_each(variants)
            if bound_seconds is None:
                bound_seconds = measured[2][0]
            for label, (seconds, peak) in zip(("before", "after"), measured):
                rows[label] += " %9.0f" % (mp / seconds)
                peaks[label].append(peak)
        for label in ("before", "after"):
            print("%-20s %7.0f" % (page + ", " + label, mp / bound_seconds) + rows[label]
                  + " %9.1f" % (max(peaks[label]) / 1024))
    print()
    print("%-24s %9s %9s %10s" % ("image", "seconds", "MP/s", "peak MiB"))
    for name in ["stripes", "comb", "comb4000"]:
        path = os.path.join(images, name + "-1bit.tif")
        if not os.path.exists(path):
            continue
        width, height = size_of(path)
        variants = [[os.path.join(b, "bin", "filum-batch")] + common + ["--op", "none", path] for b in (old, new)]
        for label, (seconds, peak) in zip(("before", "after"), best_of_each(variants)):
            print("%-24s %9.3f %9.0f %10.1f" % (name + "-1bit, " + label, seconds, width * height / 1e6 / seconds,
                                                peak / 1024))


def size_of(path):
    """width x height from the TIFF, as libtiff's tiffinfo reads it."""
    info = subprocess.run(["tiffinfo", path], capture_output=True, text=True).stdout
    words = info.split()
    at = words.index("Width:")
    return int(words[at + 1]), int(words[at + 4])


# The A4 and large scans as scanners also store them, read through libtiff:
# (name, tool and its options); the copies go to a temporary directory.
FORMS = [
    ("lzw", ["tiffcp", "-c", "lzw"]),
    ("lzw-1strip", ["tiffcp", "-c", "lzw", "-r", "100000"]),
    ("deflate", ["tiffcp", "-c", "zip"]),
    ("tiled", ["tiffcp", "-t", "-w", "256", "-l", "256"]),
    ("tiled-lzw", ["tiffcp", "-c", "lzw", "-t", "-w", "256", "-l", "256"]),
    ("g4-1strip", ["tiffcp", "-c", "g4", "-r", "100000"]),
    ("16bit", ["convert", "SRC", "-depth", "16"]),
]


def stored_forms(images, common):
    """filum-batch on the stored forms of the A4 and large scans, without a
    binary operation and with closing, beside the uncompressed scan."""
    with tempfile.TemporaryDirectory() as copies:
        for name in ["a4", "large"]:
            for form, tool in FORMS:
                depth = "1bit" if form.startswith("g4") else "8bit"
                source = os.path.join(images, "%s-%s.tif" % (name, depth))
                # ImageMagick's pixel cache does not take the large scan at 16 bits
                if not os.path.exists(source) or (form == "16bit" and name == "large"):
                    continue
                path = os.path.join(copies, "%s-%s-%s.tif" % (name, depth, form))
                if tool[0] == "convert":
                    subprocess.run([tool[0], source] + tool[2:] + [path], check=True)
                else:
                    subprocess.run(tool + [source, path], check=True)
                width, height = size_of(path)
                mp = width * height / 1e6
                thresholds = ["--lower", "0", "--upper", str(140 * 257)] if form == "16bit" else []
                for op in ["none", "close"]:
                    seconds, peak = best(common + thresholds + ["--op", op, path])
                    print("%-16s %-7s %9.3f %9.0f %10.1f" % (name + "-" + form, op, seconds, mp / seconds, peak / 1024))
                os.remove(path)


def main():
    global BATCH
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    jobs = os.cpu_count() or 1
    before = None
    for a in sys.argv[1:]:
        if a.startswith("--jobs="):
            jobs = int(a.split("=", 1)[1])
        if a.startswith("--before="):
            before = a.split("=", 1)[1]
    if not args:
        sys.exit(__doc__)
    build = args[0]
    images = args[1] if len(args) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "images")
    BATCH = os.path.join(build, "bin", "filum-batch")
    settings = tempfile.NamedTemporaryFile(suffix=".vok", delete=False)
    # no graphics, position and slope columns, coefficient 3; default filters; thresholds 140 and 0
    settings.write(b"\x00\x00\x00\x01\x01\x01\x03\x00\r\n   0.01000\r\n   3.00000\r\n140\r\n  0\r\n")
    settings.close()
    common = [BATCH, "--quiet", "--jobs", "1", "--settings", settings.name]
    if before is not None:
        compare(before, build, images, settings.name)
        os.remove(settings.name)
        return

    bound = os.path.join(build, "bench", "filum-read-bound")
    print("MP/s, one core, whole process, best of three; peak MiB the largest of the runs")
    print("%-12s %7s" % ("image", "bound") + "".join(" %9s" % c for c in COLUMNS) + " %9s" % "peak MiB")
    for page, path, mp in pages(images):
        row = "%-12s" % page
        row += " %7.0f" % (mp / best([bound, path])[0]) if os.path.exists(bound) else " %7s" % "-"
        peaks = []
        for column in COLUMNS:
            op, _, coef = column.partition(" ")
            seconds, peak = best(common + ["--op", op] + (["--coef", coef] if coef else []) + [path])
            peaks.append(peak)
            row += " %9.0f" % (mp / seconds)
        print(row + " %9.1f" % (max(peaks) / 1024))
    print()
    print("%-16s %-7s %9s %9s %10s" % ("image", "op", "seconds", "MP/s", "peak MiB"))

    # the tracker's worst case beside the plain cost of as many runs
    times = {}
    for name in ["stripes", "comb"]:
        path = os.path.join(images, name + "-1bit.tif")
        if not os.path.exists(path):
            continue
        width, height = size_of(path)
        seconds, peak = best(common + ["--op", "none", path])
        times[name] = seconds
        print("%-16s %-7s %9.3f %9.0f %10.1f" % (name + "-1bit", "none", seconds, width * height / 1e6 / seconds,
                                                  peak / 1024))
    if len(times) == 2:
        print("comb / stripes: %.2f x" % (times["comb"] / times["stripes"]))

    stored_forms(images, common)

    a4 = os.path.join(images, "a4-8bit.tif")
    if os.path.exists(a4):
        # a region of interest with seven rectangles excluded from it, beside
        # the whole page, in turn: the mask of each row against none
        region = ["--roi", "100px,100px,4900px,6800px,page"]
        for k in range(7):
            region += ["--exclude", "%dpx,%dpx,300px,300px" % (200 + 600 * k, 300 + 900 * k)]
        whole, masked = [], []
        for _ in range(3):
            whole.append(run(common + ["--op", "none", a4])[0])
            masked.append(run(common + ["--op", "none"] + region + [a4])[0])
        print("a4-8bit with --roi and 7 --exclude: %.3f s, whole page %.3f s: %.2f x"
              % (min(masked), min(whole), min(masked) / min(whole)))
    if os.path.exists(a4) and jobs > 1:
        with tempfile.TemporaryDirectory() as copies:
            paths = []
            for k in range(jobs):
                paths.append(os.path.join(copies, "copy%d.tif" % k))
                os.symlink(os.path.abspath(a4), paths[-1])
            one, _ = best(common + paths, 1)
            many, _ = best([BATCH, "--quiet", "--jobs", str(jobs), "--settings", settings.name] + paths, 1)
            print("--jobs %d on %d A4 images: %.2f s, --jobs 1: %.2f s, speed-up %.2f (%.2f x N)"
                  % (jobs, jobs, many, one, one / many, one / many / jobs))
    os.remove(settings.name)


if __name__ == "__main__":
    main()
