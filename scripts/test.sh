#!/bin/bash
# Builds filum and runs every test. Extra arguments go to CMake.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FILUM_BUILD_DIR:-$root/build}"
bash "$root/scripts/install-test-deps.sh"
# the tests and benchmarks on (a run of run-samples.sh may have left them off)
bash "$root/scripts/build.sh" "$build" -DFILUM_TESTS=ON -DFILUM_BENCH=ON "$@"
cd "$build"
ctest --output-on-failure -j "${FILUM_JOBS:-$(nproc)}"
