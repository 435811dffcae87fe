#!/bin/bash
# Builds filum and analyses the bundled sample scans with filum-batch: the
# screen summary of each scan on the terminal, the image data summary and
# the per-object data written to a temporary directory, whose files are
# shown at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FILUM_BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$build"

shopt -s nullglob
samples=("$root"/samples/*.tif)
if [ ${#samples[@]} -eq 0 ]; then
  echo "no sample scans in $root/samples" >&2
  exit 1
fi
out="$(mktemp -d "${TMPDIR:-/tmp}/filum-samples.XXXXXX")"

# the headers of the sample files, as the reader sees them
"$build/cli/filum-batch" --info "${samples[@]}" > "$out/info.txt" || true

# the analysis; a sample that is refused on purpose makes the status 1
status=0
"$build/cli/filum-batch" --quiet --summary "$out/summary.txt" --objects "$out/objects.txt" \
  --csv "$out/objects.csv" "${samples[@]}" || status=$?

echo
echo "== $out/summary.txt"
cat "$out/summary.txt" 2>/dev/null || true
echo "== $out/objects.txt (first 40 lines)"
head -n 40 "$out/objects.txt" 2>/dev/null || true
echo "== also: $out/objects.csv, $out/info.txt"
exit $status
