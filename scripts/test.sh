#!/usr/bin/env bash
# Builds Quorvelle and runs every test under ctest.
#   test.sh               the normal build in ./build, the check that the files a change
#                         touches compile on their own (scripts/check-sources-alone.sh),
#                         every test
#   test.sh --sanitize    the sanitizer build in ./build-sanitize (AddressSanitizer and
#                         UndefinedBehaviorSanitizer over JUCE, the engine, the
#                         application and the tests): every engine test and every
#                         application test but the screen tests (and no fuzzers); the
#                         tests that ran are listed in build-sanitize/sanitizer-run.txt
#   test.sh --release     the Release build in ./build-release (scripts/build.sh --release),
#                         every test, run as in the normal build (without the check of
#                         the files on their own, which is the same in either build)
# Further arguments go to ctest (-R <regex>, say).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${QUORVELLE_JOBS:-$(nproc)}"

# JACK keeps a registry of its servers in shared memory; servers that were killed (a test
# process that crashed or timed out) stay in it, and past a few of them no server starts
# ("Too many servers already active"). With no JACK server running, nothing in it is live.
# The tests start their servers one at a time under a lock (tests/support/quorvelle_JackServer.cpp);
# holding it here keeps a server that another test run is starting (not yet named jackd)
# from losing its registry entry.
(
    flock 9
    if ! pgrep -x jackd >/dev/null 2>&1; then
        find /dev/shm -maxdepth 1 -user "$(id -u)" \( -name 'jack-*' -o -name 'jack_*' \) -exec rm -rf {} + 2>/dev/null || true
    fi
) 9>>/tmp/quorvelle-jackd-start.lock

# The lowest rooms of the application (look-and-feel, widgets, property rows) include
# nothing of the screens above them; the check names each include that does.
bash scripts/check-layers.sh

if [ "${1:-}" = "--sanitize" ]; then
    shift
    bash scripts/build.sh --sanitize
    source scripts/sanitizer-options.sh
    cd build-sanitize
    # Instrumented programs run several times slower: the timeouts are longer (the build's
    # tests/CMakeLists.txt gives them 1800 s), and no test gets a second run, since a sanitizer report is never a matter of timing. The screen
    # tests (label "screen": the real application under Xvfb) are left out.
    status=0
    ctest --output-on-failure -j "$jobs" --timeout 1800 -LE screen --output-junit sanitizer-run.xml "$@" || status=$?
    # One line a test that ctest started: its result and its name.
    if [ -f sanitizer-run.xml ]; then
        sed -n 's/.*<testcase name="\([^"]*\)".* status="\([^"]*\)".*/\2 \1/p' sanitizer-run.xml \
            | sed 's/&lt;/</g; s/&gt;/>/g; s/&quot;/"/g; s/&amp;/\&/g' > sanitizer-run.txt
        echo "Under the sanitizers: $(grep -c '^run ' sanitizer-run.txt) passed," \
             "$(grep -c '^fail ' sanitizer-run.txt) failed," \
             "$(grep -vc '^\(run\|fail\) ' sanitizer-run.txt) not run" \
             "(the list: build-sanitize/sanitizer-run.txt)"
    fi
    exit "$status"
fi

folder=build
if [ "${1:-}" = "--release" ]; then
    shift
    folder=build-release
    bash scripts/build.sh --release
else
    bash scripts/build.sh
fi
status=0
cd "$folder"
# After the build, three parts run at once: the check that the files a change touches
# compile on their own, the tests but the screen tests, and the screen tests. Each part
# alone leaves much of the processor idle: the screen tests mostly wait on the
# application under Xvfb, and many of the other tests wait on devices, child processes
# and servers. The two that only compute (the check and the tests but the screen tests)
# run at a lower priority, so that the screen tests' bursts (an application's start, a
# redraw before a click) get the processor when they need it, and the two others take
# what they leave. The screen tests take one slot of the resource "screen" in this file:
# a run of ctest given it never runs more screen tests at once than that.
# QUORVELLE_SCREEN_JOBS says how many; by default three a core, at least four and no
# more than six (JACK's registry holds eight servers, and a test run elsewhere on the
# machine may want some of them).
screen_jobs="${QUORVELLE_SCREEN_JOBS:-$(( jobs * 3 ))}"
if [ -z "${QUORVELLE_SCREEN_JOBS:-}" ]; then
    if [ "$screen_jobs" -lt 4 ]; then screen_jobs=4; fi
    if [ "$screen_jobs" -gt 6 ]; then screen_jobs=6; fi
fi
printf '{ "version": { "major": 1, "minor": 0 },\n  "local": [ { "screen": [ { "id": "displays", "slots": %d } ] } ] }\n' \
    "$screen_jobs" > screen-resources.json
# The check's and the screen tests' output is kept in a file each and shown, whole, once
# the part has ended; the output of the tests but the screen tests shows as it comes.
check_log="$PWD/check-sources-alone.log"
screen_log="$PWD/screen-tests.log"
check_pid=""
if [ "$folder" = build ]; then
    ( cd .. && QUORVELLE_JOBS="$jobs" nice -n 10 bash scripts/check-sources-alone.sh ) > "$check_log" 2>&1 &
    check_pid=$!
fi
# A test that fails is run once more before the run counts as failed: a few timing tests
# (live reads, device callbacks, the application's shutdown) can miss on a loaded machine.
# The first failure stays in the output, so a test that only passes the second time shows.
ctest --output-on-failure -j "$screen_jobs" --resource-spec-file screen-resources.json \
      --timeout 600 --repeat until-pass:2 -L screen "$@" > "$screen_log" 2>&1 &
screen_pid=$!
# A run that is stopped stops the two parts in the background with it.
trap 'kill $check_pid "$screen_pid" 2>/dev/null || true' INT TERM
nice -n 10 ctest --output-on-failure -j "$jobs" --timeout 600 --repeat until-pass:2 -LE screen "$@" || status=$?

if [ -n "$check_pid" ]; then
    wait "$check_pid" || status=$?
    echo "== The files on their own (scripts/check-sources-alone.sh):"
    cat "$check_log"
fi
wait "$screen_pid" || status=$?
echo "== The screen tests (label \"screen\"):"
cat "$screen_log"
exit "$status"
