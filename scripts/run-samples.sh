#!/bin/bash
# Builds the two programs (build/bin/filum and build/bin/filum-batch, with
# only what building and running them need installed) and analyses the
# bundled sample scans with filum-batch: the screen summary of each scan on
# the terminal, the image data summary and the per-object data written to a
# temporary directory, whose files are shown at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FILUM_BUILD_DIR:-$root/build}"
bash "$root/scripts/install-run-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFILUM_TESTS=OFF -DFILUM_BENCH=OFF >/dev/null
cmake --build "$build" -j "${FILUM_JOBS:-$(nproc)}" --target filum filum-batch

shopt -s nullglob
samples=("$root"/samples/*.tif)
if [ ${#samples[@]} -eq 0 ]; then
  echo "no sample scans in $root/samples" >&2
  exit 1
fi
out="$(mktemp -d "${TMPDIR:-/tmp}/filum-samples.XXXXXX")"

# the headers of the sample files, as the reader sees them
"$build/bin/filum-batch" --info "${samples[@]}" > "$out/info.txt" || true

# the analysis: with no settings saved from filum (Preferences, beside the
# programs in build/bin), each scan's thresholds are chosen by Otsu's method;
# every sample is analysed
status=0
"$build/bin/filum-batch" --quiet --summary "$out/summary.txt" --objects "$out/objects.txt" \
  --csv "$out/objects.csv" --images-csv "$out/images.csv" "${samples[@]}" || status=$?

echo
echo "== $out/summary.txt"
cat "$out/summary.txt" 2>/dev/null || true
echo "== $out/objects.txt (first 40 lines)"
head -n 40 "$out/objects.txt" 2>/dev/null || true
echo "== also: $out/objects.csv, $out/images.csv, $out/info.txt"
exit $status
