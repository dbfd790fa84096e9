#!/usr/bin/env bash
# Configures and builds Quorvelle (application, tests and benchmarks) in ./build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs="${QUORVELLE_JOBS:-$(nproc)}"
# Object files are shared between build folders and clones through ccache: neither the
# build folder nor the clone's location may be part of the cache key.
export CCACHE_NOHASHDIR=true
export CCACHE_BASEDIR="$PWD"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" "$@"
