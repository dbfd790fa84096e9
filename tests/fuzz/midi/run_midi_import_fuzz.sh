#!/usr/bin/env bash
# Builds the MIDI file import fuzz target with clang's libFuzzer from the parts of a build
# folder (the MIDI code and the target compiled with sanitizers and coverage), then runs
# it for a bounded time.
#   run_midi_import_fuzz.sh <build folder> <seconds> | --build   (--build: only build the fuzzer)
# Exits 77 (skipped) when clang or its fuzzer runtime is missing, 1 when the fuzzer cannot
# be built or finds a fault.

set -u
BUILD="$1"
SECONDS_TO_RUN="${2:-20}"
HERE="$(cd "$(dirname "$0")" && pwd)"
OUT="$BUILD/tests/fuzz/midi/work"

. "$HERE/../fuzz_common.sh"

fuzz_prepare "$OUT/corpus"

fuzz_build "$OUT/midi_import_fuzzer" "$HERE/quorvelle_MidiFileImportFuzz.cpp" "$ROOT"/quorvelle_engine/midi/*.cpp \
    || fail "building the MIDI file import fuzzer failed"
[ "$BUILD_ONLY" -eq 0 ] || exit 0

# Seeds: a small well-formed file with running status, and a header-only file.
printf 'MThd\000\000\000\006\000\000\000\001\000\140MTrk\000\000\000\016\000\220\074\144\140\074\000\000\076\120\000\377\057\000' > "$OUT/corpus/seed_running_status.mid"
printf 'MThd\000\000\000\006\000\001\000\002\001\340' > "$OUT/corpus/seed_header.mid"

ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" \
    "$OUT/midi_import_fuzzer" -max_total_time="$SECONDS_TO_RUN" -timeout=10 -rss_limit_mb=2048 -max_len=8192 "$OUT/corpus"
