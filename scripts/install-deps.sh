#!/bin/bash
# Installs the compilers, libraries and tools that filum's build and tests
# need (Debian). Quiet; safe to run again.
set -euo pipefail
packages=(
  g++ cmake make pkg-config
  libncurses-dev libpng-dev libsdl2-dev libtiff-dev libfreetype-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  libtiff-tools imagemagick netpbm tmux xvfb xdotool x11-utils
  nettle-dev nlohmann-json3-dev snakemake slurm-wlm munge
  python3 python3-numpy python3-skimage python3-pil
  clang libclang-rt-14-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "filum needs these packages: ${missing[*]} (run as root: apt-get install ${missing[*]})" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi
