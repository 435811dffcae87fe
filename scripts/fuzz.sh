#!/bin/bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each for SECONDS:
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]      # default 30 s each, every target
#
# fuzz_header reads a header and makes the refusals; fuzz_analysis runs a
# whole analysis with each binary operation; fuzz_merge merges parts. The
# seeds are the test fixtures (written by ImageMagick, libtiff and netpbm)
# and small PNG and JPEG scans (fuzz/seeds/raster: by ImageMagick, and by
# tests/image/make-png-matrix.py the palettes with tRNS, the huge headers
# and the damaged files, with a broken and a 12-bit JPEG beside them) and,
# for the merge, the parts of two runs (fuzz/seeds/merge, written by
# fuzz/seeds/make-merge-seeds.sh); the corpus grows in
# build-fuzz/corpus/TARGET, outside the tree. A crash, a sanitizer report,
# a run over 5 seconds or more than 1 GB fails the script, and libFuzzer
# leaves the input that did it in build-fuzz/ (crash-*, timeout-*, oom-*).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-30}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_header fuzz_analysis fuzz_merge)
build="${FILUM_FUZZ_DIR:-$root/build-fuzz}"

bash "$root/scripts/install-test-deps.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DFILUM_FUZZ=ON -DFILUM_TESTS=OFF -DFILUM_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${FILUM_JOBS:-6}" --target "${targets[@]}" >/dev/null

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  dict="$root/fuzz/tiff.dict"
  extra=()
  if [ "$target" = fuzz_merge ]; then
    cp -n "$root"/fuzz/seeds/merge/* "$corpus"/ 2>/dev/null || true
    dict="$root/fuzz/merge.dict"
    extra=(-close_fd_mask=2)  # the merge's refusals, one for nearly every input
  else
    cp -n "$root"/tests/fixtures/tiff/*.tif "$corpus"/ 2>/dev/null || true
    # PNG and JPEG scans reach the analysis through their libraries
    [ "$target" = fuzz_analysis ] && cp -n "$root"/fuzz/seeds/raster/* "$corpus"/ 2>/dev/null || true
  fi
  echo "fuzz: $target for $seconds s"
  if ! (cd "$build" && "./fuzz/$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 \
          -max_len=65536 -dict="$dict" -print_final_stats=1 "${extra[@]}" "$corpus" \
          >"$build/$target.log" 2>&1); then
    echo "fuzz: $target failed; the end of $build/$target.log:" >&2
    tail -40 "$build/$target.log" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units' "$build/$target.log" || true
  fi
done
exit "$status"
