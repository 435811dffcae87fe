# Helpers of the workflow tests (sourced): a list of generated images, one
# filum-batch run over it, and the comparison of the workflow's merged files
# with that run's.

# The options every run of the tests uses.
workflow_options="--settings /dev/null --lower 0 --upper 140 --op close --coef 3 --band 15 --traits --prune 3 --max-diameter 20 --diameter-classes 2,4"
workflow_files="summary.txt objects.txt objects.csv profile.csv manifest.json images.csv"

# workflow_images DIR LIST SOURCE: 40 small 8-bit images with a few dark
# strokes each, written by netpbm, listed in LIST with one colour image
# (refused) in the middle.
workflow_images() {
  local dir="$1" list="$2" source="$3"
  /usr/bin/python3 - "$dir" <<'PY'
import os, subprocess, sys
import numpy as np
out = sys.argv[1]
os.makedirs(out)
rng = np.random.default_rng(12)
for n in range(40):
    h, w = 160 + 8 * (n % 5), 120
    image = np.full((h, w), 210, dtype=np.uint8) + rng.integers(0, 12, (h, w), dtype=np.uint8)
    for _ in range(1 + n % 4):
        x, y, angle = rng.uniform(10, w - 10), rng.uniform(0, h / 3), rng.uniform(1.2, 1.9)
        for t in range(int(h * 0.8)):
            px, py = int(x + t * np.cos(angle) * 0.6), int(y + t * np.sin(angle) * 0.9)
            if 0 <= px < w - 2 and 0 <= py < h:
                image[py, px:px + 2 + n % 3] = 60
    pgm = os.path.join(out, "scan%02d.pgm" % n)
    with open(pgm, "wb") as f:
        f.write(b"P5\n%d %d\n255\n" % (w, h) + image.tobytes())
    with open(os.path.join(out, "scan%02d.tif" % n), "wb") as f:
        subprocess.run(["pnmtotiff", pgm], stdout=f, stderr=subprocess.DEVNULL, check=True)
    os.remove(pgm)
PY
  ls "$dir"/*.tif > "$list"
  sed -i "20a $source/tests/fixtures/tiff/rgb.tif" "$list"
  [ "$(wc -l < "$list")" -eq 41 ]
}

# workflow_single BATCH LIST DIR: one filum-batch --jobs 1 run over the list,
# every output into DIR; it exits 1 for the colour image.
workflow_single() {
  local batch="$1" list="$2" dir="$3" status=0
  mkdir -p "$dir"
  # relative list lines are relative to the list's folder, as for the
  # workflow run there; every line is an image, whatever it starts with
  # shellcheck disable=SC2086,SC2046
  (cd "$(dirname "$list")" && "$batch" --quiet --jobs 1 $workflow_options --summary "$dir/summary.txt" \
    --objects "$dir/objects.txt" --csv "$dir/objects.csv" --profile "$dir/profile.csv" \
    --manifest "$dir/manifest.json" --images-csv "$dir/images.csv" -- $(cat "$list")) > /dev/null 2>&1 || status=$?
  [ "$status" -eq 1 ]
}

# workflow_compare SINGLE RESULTS PARTS: the merged files are the single
# run's, byte for byte, from PARTS parts.
workflow_compare() {
  local single="$1" results="$2" parts="$3" name
  for name in $workflow_files; do
    cmp "$single/$name" "$results/$name" || { echo "workflow: $name differs from the single run"; return 1; }
  done
  [ "$(grep -c '"outcome":"refused"' "$results/manifest.json")" -eq 1 ]
  [ "$(ls "$results/parts" | wc -l)" -eq "$parts" ]
  [ "$(wc -l < "$results/profile.csv")" -gt 400 ]   # every image has its bands
}
