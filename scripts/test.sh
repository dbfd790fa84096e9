#!/usr/bin/env bash
# Builds Quorvelle and runs every test under ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
jobs="${QUORVELLE_JOBS:-$(nproc)}"
cd build
ctest --output-on-failure -j "$jobs" --timeout 600
