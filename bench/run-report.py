#!/usr/bin/python3
"""What --report adds to a batch of A4 pages.

usage: /usr/bin/python3 bench/run-report.py BUILD PAGE... [--pages N]
Runs filum-batch --jobs 1 over a batch of N pages (default 32: the pages
given, repeated, as links in a scratch directory) without and with
--report DIR, interleaved (one run of each in turn, seven rounds), in two
settings: thresholds 0 to 140 alone, and the root traits at 600 dpi
(--dpi 600 --traits --prune 40). Prints a Markdown row per setting: the
best wall time of each and the report's share of the batch's time.
"""
import os, shutil, subprocess, sys, tempfile, time

args = [a for a in sys.argv[1:] if not a.startswith("--pages")]
pages = int(next((a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("--pages=")), "32"))
B = os.path.join(args[0], "bin", "filum-batch")
scratch = tempfile.mkdtemp(prefix="filum-report-")
batch = []
for k in range(pages):
    link = os.path.join(scratch, "page%02d.tif" % k)
    os.symlink(os.path.abspath(args[1 + k % (len(args) - 1)]), link)
    batch.append(link)
settings = {"thresholds": ["--lower", "0", "--upper", "140"],
            "traits": ["--lower", "0", "--upper", "140", "--dpi", "600", "--traits", "--prune", "40"]}
for name, options in settings.items():
    best = {"without": 1e9, "with": 1e9}
    for round in range(7):
        for variant in ["without", "with"]:
            d = os.path.join(scratch, "report")
            shutil.rmtree(d, ignore_errors=True)
            extra = ["--report", d] if variant == "with" else []
            t0 = time.perf_counter()
            subprocess.run([B, "--quiet", "--jobs", "1", "--settings", "/dev/null", "--summary", "/dev/null"] + options +
                           extra + batch, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            best[variant] = min(best[variant], time.perf_counter() - t0)
    print("| %s | %d | %.3f | %.3f | %+.1f %% |" % (name, pages, best["without"], best["with"],
                                                  100 * (best["with"] / best["without"] - 1)))
shutil.rmtree(scratch, ignore_errors=True)
