#!/bin/bash
# Installs what building and running filum need (Debian): the compiler,
# CMake and the libraries. Quiet; safe to run again. The tests need more:
# scripts/install-test-deps.sh.
set -euo pipefail
. "$(dirname "$0")/install-packages.sh"
install_packages \
  g++ cmake make pkg-config \
  libncurses-dev libpng-dev libjpeg-dev libsdl2-dev libtiff-dev libfreetype-dev fonts-dejavu-core \
  nettle-dev nlohmann-json3-dev
