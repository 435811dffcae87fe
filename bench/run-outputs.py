#!/usr/bin/python3
"""The cost of each of filum-batch's extra outputs on the benchmark images.

usage: /usr/bin/python3 bench/run-outputs.py BUILD IMAGE...
Runs filum-batch --jobs 1 (thresholds 0 to 140, no binary operation, a
summary file) on each image without extra outputs, with --overlay (default
size), --profile, --manifest and all three, best wall time of seven, and
prints a Markdown row each: seconds, megapixels per second, peak resident
memory (GNU time's %M).
"""
import os, shutil, subprocess, sys, tempfile, time

B = os.path.join(sys.argv[1], "bin", "filum-batch")
scratch = tempfile.mkdtemp(prefix="filum-outputs-")
for img in sys.argv[2:]:
    for variant in ["none", "overlay", "profile", "manifest", "all"]:
        best = 1e9; mem = 0
        for k in range(7):
            d = os.path.join(scratch, "%s%d" % (variant, k))
            shutil.rmtree(d, ignore_errors=True)
            os.makedirs(d)
            extra = {"none": [], "overlay": ["--overlay", d + "/ov"], "profile": ["--profile", d + "/p.csv"],
                     "manifest": ["--manifest", d + "/m.json"],
                     "all": ["--overlay", d + "/ov", "--profile", d + "/p.csv", "--manifest", d + "/m.json"]}[variant]
            t0 = time.perf_counter()
            subprocess.run(["/usr/bin/time", "-o", d + "/time", "-f", "%M", B, "--quiet", "--jobs", "1", "--settings", "/dev/null",
                            "--lower", "0", "--upper", "140", "--summary", d + "/s.txt"] + extra + [img],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            best = min(best, time.perf_counter() - t0)
            mem = max(mem, int(open(d + "/time").read().split()[-1]))
        out = subprocess.run(["identify", "-format", "%w %h", img], capture_output=True, text=True).stdout.split()
        megapixels = int(out[0]) * int(out[1]) / 1e6 if len(out) == 2 else 0
        print("| %s | %s | %.3f | %.0f | %.1f |" % (os.path.basename(img), variant, best, megapixels / best, mem / 1024))
shutil.rmtree(scratch, ignore_errors=True)
