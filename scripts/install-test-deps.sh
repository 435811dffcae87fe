#!/bin/bash
# Installs what building and running filum need, and what its tests,
# benchmarks and fuzzing need besides (Debian): GoogleTest and Google
# Benchmark; libtiff-tools, ImageMagick and netpbm, which write fixtures
# independently of filum; tmux, Xvfb and xdotool for the terminal and window
# tests; scikit-image (the Otsu reference) and Pillow; Chromium, which
# opens the batch report headless; Snakemake, Slurm and
# munge for the workflow tests; clang for the fuzz targets. Quiet; safe to
# run again.
set -euo pipefail
bash "$(dirname "$0")/install-run-deps.sh"
. "$(dirname "$0")/install-packages.sh"
install_packages \
  libgtest-dev libgmock-dev libbenchmark-dev \
  libtiff-tools imagemagick netpbm tmux xvfb xdotool x11-utils \
  snakemake slurm-wlm munge \
  python3 python3-numpy python3-skimage python3-pil \
  chromium \
  clang libclang-rt-14-dev
