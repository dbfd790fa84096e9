#!/usr/bin/env bash
# Builds Quorvelle and runs every test under ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
jobs="${QUORVELLE_JOBS:-$(nproc)}"
cd build
# A test that fails is run once more before the run counts as failed: a few timing tests
# (live reads, device callbacks, the application's shutdown) can miss on a loaded machine.
# The first failure stays in the output, so a test that only passes the second time shows.
ctest --output-on-failure -j "$jobs" --timeout 600 --repeat until-pass:2
