#!/bin/sh
# Builds the MIDI file import fuzz target with clang's libFuzzer against the engine and
# JUCE libraries of a gcc build folder, then runs it for a bounded time.
#   run_midi_import_fuzz.sh <build folder> <seconds>
# Exits 77 (skipped) when clang, its fuzzer runtime or the build's libraries are missing.

set -u
BUILD="$1"
SECONDS_TO_RUN="${2:-20}"
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../../.." && pwd)"
OUT="$BUILD/tests/fuzz/midi/work"
CXX="${QV_FUZZ_CXX:-clang++}"

skip() { echo "SKIPPED: $*"; exit 77; }

command -v "$CXX" >/dev/null 2>&1 || skip "$CXX not found"

FLAGS_MAKE="$BUILD/quorvelle_engine/CMakeFiles/quorvelle_engine.dir/flags.make"
LINK_TXT="$BUILD/tests/CMakeFiles/quorvelle_engine_tests.dir/link.txt"
CALLOUTS="$BUILD/tests/CMakeFiles/quorvelle_engine_tests.dir/support/quorvelle_TestGlobalFunctions.cpp.o"

[ -f "$FLAGS_MAKE" ] || skip "no engine flags in $BUILD (Makefile generator needed)"
[ -f "$LINK_TXT" ] && [ -f "$CALLOUTS" ] || skip "build quorvelle_engine_tests in $BUILD first"

mkdir -p "$OUT/corpus" || exit 1

# The fuzzer runtime must be there and work.
printf '#include <cstdint>\n#include <cstddef>\nextern "C" int LLVMFuzzerTestOneInput (const uint8_t*, size_t) { return 0; }\n' > "$OUT/probe.cpp"
"$CXX" -fsanitize=fuzzer "$OUT/probe.cpp" -o "$OUT/probe" >/dev/null 2>&1 || skip "clang's fuzzer runtime is missing"

DEFINES="$(sed -n 's/^CXX_DEFINES = //p' "$FLAGS_MAKE")"
INCLUDES="$(sed -n 's/^CXX_INCLUDES = //p' "$FLAGS_MAKE")"

# Libraries of the test binary's link line (everything after its output name).
LIBS="$(tr ' ' '\n' < "$LINK_TXT" | sed -n '/^quorvelle_engine_tests$/,$p' | sed '1d' | tr '\n' ' ')"

cd "$BUILD/tests" || exit 1

OBJS=""
for src in "$HERE/quorvelle_MidiFileImportFuzz.cpp" "$ROOT"/quorvelle_engine/midi/*.cpp; do
    obj="$OUT/$(basename "$src" .cpp).o"
    # shellcheck disable=SC2086
    eval "\"$CXX\" -std=c++20 -O1 -g -DNDEBUG $DEFINES $INCLUDES -w -fsanitize=fuzzer-no-link,address -c \"$src\" -o \"$obj\"" || exit 1
    OBJS="$OBJS $obj"
done

# The built-in plug-in types are linked as objects of their own, not from the engine's library.
BUILT_IN="$(find "$BUILD/quorvelle_engine/CMakeFiles/quorvelle_built_in_filters.dir" -name '*.o' 2>/dev/null | tr '\n' ' ')"

# shellcheck disable=SC2086
eval "\"$CXX\" -fsanitize=fuzzer,address $OBJS \"$CALLOUTS\" $BUILT_IN $LIBS -o \"$OUT/midi_import_fuzzer\"" || exit 1

# Seeds: a small well-formed file with running status, and a header-only file.
printf 'MThd\000\000\000\006\000\000\000\001\000\140MTrk\000\000\000\016\000\220\074\144\140\074\000\000\076\120\000\377\057\000' > "$OUT/corpus/seed_running_status.mid"
printf 'MThd\000\000\000\006\000\001\000\002\001\340' > "$OUT/corpus/seed_header.mid"

ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" \
    "$OUT/midi_import_fuzzer" -max_total_time="$SECONDS_TO_RUN" -timeout=10 -rss_limit_mb=2048 -max_len=8192 "$OUT/corpus"
