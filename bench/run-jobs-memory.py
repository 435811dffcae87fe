#!/usr/bin/python3
"""Peak memory of the parent of filum-batch --jobs when the output is large.

The image: 1022 x 65535 bilevel, every other row 511 one-pixel dots (the
object stack holds them all), Deflate-compressed by tiffcp into about 65 KB;
its per-object file is about 1.2 GB. Two copies run on --jobs 2 with the
per-object lines going to /dev/null; the parent's own peak (VmHWM of its
/proc status, sampled every 10 ms until it exits) and the largest process
of the run (getrusage through os.wait4) are reported, with the wall time.
The workers' channels wait in $TMPDIR (about 2.4 GB at most here).

usage: /usr/bin/python3 bench/run-jobs-memory.py BUILD_DIR [WORK_DIR]
"""
import os
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT = 1022, 65535


def make_image(path):
    row_bytes = (WIDTH + 7) // 8
    dots = bytes([0xAA]) * row_bytes  # a 1 bit is black in a PBM: pixels 0, 2, 4, ...
    blank = bytes(row_bytes)
    pbm = path + ".pbm"
    with open(pbm, "wb") as out:
        out.write(b"P4\n%d %d\n" % (WIDTH, HEIGHT))
        for y in range(HEIGHT):
            out.write(dots if y % 2 == 0 else blank)
    with open(path + ".raw.tif", "wb") as raw:
        subprocess.run(["pnmtotiff", pbm], stdout=raw, check=True)
    subprocess.run(["tiffcp", "-c", "zip", path + ".raw.tif", path], check=True)
    os.remove(pbm)
    os.remove(path + ".raw.tif")


def peak_of(argv, env):
    """(seconds, the parent's own peak KiB, the largest process's peak KiB)."""
    start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        child = subprocess.Popen(argv, stdout=null, stderr=null, env=env)
        parent_peak = 0
        while True:
            pid, status, usage = os.wait4(child.pid, os.WNOHANG)
            if pid == child.pid:
                break
            try:
                with open("/proc/%d/status" % child.pid) as status_file:
                    for line in status_file:
                        if line.startswith("VmHWM:"):
                            parent_peak = max(parent_peak, int(line.split()[1]))
            except OSError:
                pass
            time.sleep(0.01)
    seconds = time.perf_counter() - start
    if status != 0:
        sys.exit("failed (%d): %s" % (status, " ".join(argv)))
    return seconds, parent_peak, usage.ru_maxrss


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    batch = os.path.join(os.path.abspath(sys.argv[1]), "bin", "filum-batch")
    work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="filum-jobs-memory-")
    os.makedirs(work, exist_ok=True)
    image = os.path.join(work, "dots.tif")
    if not os.path.exists(image):
        make_image(image)
    copies = []
    for name in ["dots-1.tif", "dots-2.tif"]:
        copy = os.path.join(work, name)
        if not os.path.exists(copy):
            os.link(image, copy)
        copies.append(copy)
    env = dict(os.environ, TMPDIR=work)
    common = [batch, "--quiet", "--settings", "/dev/null", "--min-area", "0", "--min-ratio", "0"]
    print("image: %d x %d, %d bytes (Deflate), one-pixel objects on every other row"
          % (WIDTH, HEIGHT, os.path.getsize(image)))
    objects = os.path.join(work, "objects.txt")
    seconds, parent, largest = peak_of(common + ["--jobs", "1", "--objects", objects, image], env)
    print("--jobs 1, one copy: per-object file %.2f GB, %.1f s, peak %.1f MiB"
          % (os.path.getsize(objects) / 1e9, seconds, largest / 1024))
    os.remove(objects)
    seconds, parent, largest = peak_of(common + ["--jobs", "2", "--objects", "/dev/null"] + copies, env)
    print("--jobs 2, two copies: %.1f s, parent's peak %.1f MiB, largest process %.1f MiB"
          % (seconds, parent / 1024, largest / 1024))


if __name__ == "__main__":
    main()
