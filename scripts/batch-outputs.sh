#!/bin/bash
# Runs filum-batch over a fixed matrix of settings (every binary operation,
# both polarities, the extra columns on and off, the shared file, a binary
# TIFF) on the sample scans and on any further images given, and leaves
# every output in OUTDIR. Two builds are compared by running it for each and
# diffing the two directories:
#   bash scripts/batch-outputs.sh build-old /tmp/old /tmp/benchimg/*.tif
#   bash scripts/batch-outputs.sh build /tmp/new /tmp/benchimg/*.tif
#   diff -r /tmp/old /tmp/new
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$1"; out="$2"; shift 2
batch="$(cd "$build" && pwd)/cli/filum-batch"
images=("$root"/samples/*.tif "$@")
rm -rf "$out"; mkdir -p "$out"
cd "$out"
run() {  # NAME OPTIONS...
  local name="$1"; shift
  mkdir -p "$name"
  "$batch" --quiet --settings /dev/null "$@" "${images[@]}" >"$name/stdout.txt" 2>"$name/stderr.txt"
  echo "exit $?" >>"$name/stdout.txt"
  # the error lines name the images by their full path: keep the names only
  sed -i "s#$root/samples/##g" "$name/stderr.txt" "$name/stdout.txt"
}
run none --lower 0 --upper 140 --summary none/s.txt --objects none/o.txt --csv none/o.csv --jobs 1
for op in dilate erode open close; do
  run "$op" --lower 0 --upper 140 --op "$op" --coef 3 --summary "$op/s.txt" --objects "$op/o.txt" --jobs 4
done
run invert --lower 150 --upper 255 --invert --no-position --no-slope --summary invert/s.txt --objects invert/o.txt
run shared --lower 0 --upper 120 --min-area 0.001 --min-ratio 1 --summary shared/a.txt --objects shared/a.txt
mkdir -p tiff/bin
run tiff --lower 0 --upper 140 --op close --tiff tiff/bin --summary tiff/s.txt
