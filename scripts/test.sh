#!/bin/bash
# Builds filum and runs every test. Extra arguments go to CMake.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FILUM_BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$build" "$@"
cd "$build"
ctest --output-on-failure -j "${FILUM_JOBS:-$(nproc)}"
