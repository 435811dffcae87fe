#!/bin/bash
# Writes the seeds of fuzz_merge: every output of two runs of filum-batch
# over two parts of a list of fixtures, each seed the two parts of one kind
# joined by the target's separator. usage: make-merge-seeds.sh FILUM_BATCH
set -euo pipefail
batch="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
fixtures="$here/../../tests/fixtures/tiff"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# the images by names relative to their folder, so that no path of this machine is kept
cd "$fixtures"
options=(--quiet --jobs 1 --settings /dev/null --lower 0 --upper 140 --band 5)
outputs() {
  echo --summary "$work/$1-s.txt" --objects "$work/$1-o.txt" --csv "$work/$1-o.csv" --profile "$work/$1-p.csv" \
    --manifest "$work/$1-m.json"
}
# shellcheck disable=SC2046
"$batch" "${options[@]}" --part 1/2 $(outputs a) small.tif grey8.tif > /dev/null
# shellcheck disable=SC2046
"$batch" "${options[@]}" --part 2/2 $(outputs b) grey4.tif > /dev/null
cd "$work"
mkdir -p "$here/merge"
for kind in s.txt o.txt o.csv p.csv m.json; do
  { cat "a-$kind"; printf '\n@@part@@\n'; cat "b-$kind"; } > "$here/merge/$kind"
done
