#!/usr/bin/env bash
# Builds Quorvelle and runs every test under ctest.
#   test.sh               the normal build in ./build, every test
#   test.sh --sanitize    the sanitizer build in ./build-sanitize (AddressSanitizer and
#                         UndefinedBehaviorSanitizer over JUCE, the engine, the
#                         application and the tests), every test but the fuzzers
# Further arguments go to ctest (-R <regex>, say).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${QUORVELLE_JOBS:-$(nproc)}"

# JACK keeps a registry of its servers in shared memory; servers that were killed (a test
# process that crashed or timed out) stay in it, and past a few of them no server starts
# ("Too many servers already active"). With no JACK server running, nothing in it is live.
if ! pgrep -x jackd >/dev/null 2>&1; then
    find /dev/shm -maxdepth 1 -user "$(id -u)" \( -name 'jack-*' -o -name 'jack_*' \) -exec rm -rf {} + 2>/dev/null || true
fi

if [ "${1:-}" = "--sanitize" ]; then
    shift
    bash scripts/build.sh --sanitize
    source scripts/sanitizer-options.sh
    cd build-sanitize
    # Instrumented programs run several times slower: the timeouts are longer, and no test
    # gets a second run, since a sanitizer report is never a matter of timing.
    exec ctest --output-on-failure -j "$jobs" --timeout 1800 "$@"
fi

bash scripts/build.sh
cd build
# A test that fails is run once more before the run counts as failed: a few timing tests
# (live reads, device callbacks, the application's shutdown) can miss on a loaded machine.
# The first failure stays in the output, so a test that only passes the second time shows.
ctest --output-on-failure -j "$jobs" --timeout 600 --repeat until-pass:2 "$@"
