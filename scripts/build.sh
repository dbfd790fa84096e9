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
# Sources are compiled with a precompiled header of JUCE's modules.
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" "$@"
