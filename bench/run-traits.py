#!/usr/bin/python3
"""The root traits, whole process, one core, side by side in one run:
filum-batch with and without --traits, scikit-image with SciPy
(skeletonize and distance_transform_edt, the traits' references), and
OpenCV (distanceTransform and ximgproc.thinning, Zhang-Suen), each on the
same page thresholded at grey 140. Best of three wall times as megapixels per second, and the
peak resident memory (GNU time's, of the child alone).

usage: /usr/bin/python3 bench/run-traits.py BUILD_DIR IMAGE.tif [IMAGE.tif ...]
(the references run on the first image only: they hold it whole)
"""
import os
import subprocess
import sys
import tempfile
import time

SKIMAGE = """
import sys, numpy
from PIL import Image
from skimage.morphology import skeletonize
from scipy.ndimage import distance_transform_edt
m = numpy.asarray(Image.open(sys.argv[1])) <= 140
r = distance_transform_edt(numpy.pad(m, 1))
s = skeletonize(numpy.pad(m, 1))
print(int(s.sum()), float(r.max()))
"""

OPENCV = """
import sys, cv2
cv2.setNumThreads(1)
g = cv2.imread(sys.argv[1], cv2.IMREAD_GRAYSCALE)
m = ((g <= 140) * 255).astype('uint8')
r = cv2.distanceTransform(m, cv2.DIST_L2, cv2.DIST_MASK_PRECISE)
s = cv2.ximgproc.thinning(m, thinningType=cv2.ximgproc.THINNING_ZHANGSUEN)
print(int((s > 0).sum()), float(r.max()))
"""

def run(argv, env=None):
    with tempfile.NamedTemporaryFile(mode="r", suffix=".rss") as rss:
        start = time.perf_counter()
        with open(os.devnull, "wb") as null:
            done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss.name] + argv, stdout=null, stderr=null,
                                  env=env)
        seconds = time.perf_counter() - start
        if done.returncode != 0:
            sys.exit("failed: " + " ".join(argv))
        return seconds, int(rss.read().split()[-1])


def best(argv, rounds=3, env=None):
    results = [run(argv, env) for _ in range(rounds)]
    return min(r[0] for r in results), max(r[1] for r in results)


def megapixels(path):
    info = subprocess.run(["tiffinfo", path], capture_output=True, text=True).stdout.split()
    at = info.index("Width:")
    return int(info[at + 1]) * int(info[at + 4]) / 1e6


def main():
    build, images = sys.argv[1], sys.argv[2:]
    batch = os.path.join(build, "bin", "filum-batch")
    one = dict(os.environ, OMP_NUM_THREADS="1", OPENBLAS_NUM_THREADS="1", MKL_NUM_THREADS="1")
    common = ["--quiet", "--jobs", "1", "--lower", "0", "--upper", "140", "--dpi", "600"]
    print("| image | run | time | MP/s | peak RSS |")
    print("|---|---|---|---|---|")
    for k, image in enumerate(images):
        mp = megapixels(image)
        runs = [("filum-batch", [batch] + common + [image]),
                ("filum-batch --traits", [batch] + common + ["--traits", image])]
        if k == 0:
            runs += [("scikit-image + SciPy", ["/usr/bin/python3", "-c", SKIMAGE, image]),
                     ("OpenCV", ["/usr/bin/python3", "-c", OPENCV, image])]
        for name, argv in runs:
            seconds, kib = best(argv, env=one)
            print(f"| {os.path.basename(image)} | {name} | {seconds:.3f} s | {mp / seconds:.0f} | {kib / 1024:.1f} MiB |")
            sys.stdout.flush()


if __name__ == "__main__":
    main()
