#!/bin/bash
# Installs everything: what building and running need and what the tests
# need (scripts/install-test-deps.sh, which installs both).
set -euo pipefail
bash "$(dirname "$0")/install-test-deps.sh"
