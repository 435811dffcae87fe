#!/bin/bash
# Builds filum and analyses the bundled sample scans.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FILUM_BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$build"
"$build/cli/filum-batch" --info "$root"/samples/*.tif
