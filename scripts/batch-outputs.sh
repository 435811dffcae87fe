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
batch="$(cd "$build" && pwd)/bin/filum-batch"
# a build from before the programs moved to bin/
[ -x "$batch" ] || batch="$(cd "$build" && pwd)/cli/filum-batch"
images=("$root"/samples/*.tif "$@")
rm -rf "$out"; mkdir -p "$out"
cd "$out"
run() {  # NAME UPPER LOWER OPTIONS...
  # the thresholds from a settings file: on the command line a threshold
  # must fit every image's scale, while a settings file's follow each depth
  local name="$1" upper="$2" lower="$3"; shift 3
  mkdir -p "$name"
  printf '\r\n\r\n\r\n%s\r\n%s\r\n' "$upper" "$lower" > "$name/t.vok"
  "$batch" --quiet --settings "$name/t.vok" "$@" "${images[@]}" >"$name/stdout.txt" 2>"$name/stderr.txt"
  echo "exit $?" >>"$name/stdout.txt"
  # the error lines name the images by their full path: keep the names only
  sed -i "s#$root/samples/##g" "$name/stderr.txt" "$name/stdout.txt"
}
run none 140 0 --summary none/s.txt --objects none/o.txt --csv none/o.csv --jobs 1
for op in dilate erode open close; do
  run "$op" 140 0 --op "$op" --coef 3 --summary "$op/s.txt" --objects "$op/o.txt" --jobs 4
done
run invert 255 150 --invert --no-position --no-slope --summary invert/s.txt --objects invert/o.txt
run shared 120 0 --min-area 0.001 --min-ratio 1 --summary shared/a.txt --objects shared/a.txt
mkdir -p tiff/bin
run tiff 140 0 --op close --tiff tiff/bin --summary tiff/s.txt
mkdir -p all/overlay all/bin
run all 140 0 --op open --coef 1 --summary all/s.txt --objects all/o.txt --csv all/o.csv \
  --images-csv all/i.csv --overlay all/overlay --profile all/p.csv --manifest all/m.json \
  --tiff all/bin --jobs 3
