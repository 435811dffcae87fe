#!/bin/bash
# The Snakemake workflow with local cores on 40 generated images (one colour
# image it refuses, two images named like options): its merged files equal
# those of one filum-batch --jobs 1 run over the same list, byte for byte.
# usage: workflow_local.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"; source="$(cd "$2" && pwd)"
. "$source/tests/support/workflow.sh"
work="$(mktemp -d /tmp/filum-workflow.XXXXXX)"
trap 'rm -rf "$work"' EXIT

workflow_images "$work/images" "$work/list.txt" "$source"
# list lines that look like options are images all the same
cp "$work/images/scan05.tif" "$work/-a.tif"
cp "$work/images/scan06.tif" "$work/--invert"
sed -i -e '3a -a.tif' -e '30a --invert' "$work/list.txt"
workflow_single "$build/bin/filum-batch" "$work/list.txt" "$work/single"
snakemake -s "$source/workflow/Snakefile" --directory "$work" --cores 4 --quiet \
  --config images="$work/list.txt" parts=7 out="$work/results" filum_batch="$build/bin/filum-batch" \
  options="$workflow_options" > "$work/snakemake.log" 2>&1 || { cat "$work/snakemake.log"; exit 1; }
workflow_compare "$work/single" "$work/results" 7
echo "workflow: 7 parts of 43 images merged into the bytes of one run"
