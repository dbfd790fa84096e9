#!/usr/bin/env bash
# Configures and builds Quorvelle (application, tests and benchmarks) in ./build.
#   build.sh [--sanitize | --release] [arguments for cmake --build]
# With --sanitize: JUCE, the engine, the application and the tests, built with
# AddressSanitizer and UndefinedBehaviorSanitizer in ./build-sanitize (no benchmarks).
# With --release: everything, built as CMake's Release build type (-O3, no debug
# information) in ./build-release. Its objects differ from the normal build's: the first
# build there finds none of them in the compiler cache.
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

folder=build
build_type=RelWithDebInfo
options=()

if [ "${1:-}" = "--sanitize" ]; then
    shift
    folder=build-sanitize
    # The test lists are read from the test binaries when ctest starts, not after each
    # link (an instrumented binary takes a while to list its tests).
    options=(-DQUORVELLE_SANITIZE=ON -DQUORVELLE_BUILD_BENCHMARKS=OFF
             -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST)
elif [ "${1:-}" = "--release" ]; then
    shift
    folder=build-release
    build_type=Release
fi

cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE="$build_type" "${options[@]}"
cmake --build "$folder" -j "$jobs" "$@"
