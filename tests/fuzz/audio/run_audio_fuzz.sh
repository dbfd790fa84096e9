#!/bin/sh
# Builds the audio file fuzz target with clang's libFuzzer against the engine and JUCE
# libraries of a gcc build folder, has it write its seed corpus (short files of every
# format, written by the engine), then fuzzes for a bounded time.
#   run_audio_fuzz.sh <build folder> <seconds>
# Exits 77 (skipped) when clang, its fuzzer runtime or the build's libraries are missing.

set -u
BUILD="$1"
SECONDS_TO_RUN="${2:-30}"
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../../.." && pwd)"
OUT="$BUILD/tests/fuzz/audio/work"
CXX="${QV_FUZZ_CXX:-clang++}"

skip() { echo "SKIPPED: $*"; exit 77; }

command -v "$CXX" >/dev/null 2>&1 || skip "$CXX not found"

FLAGS_MAKE="$BUILD/quorvelle_engine/CMakeFiles/quorvelle_engine.dir/flags.make"
LINK_TXT="$BUILD/tests/CMakeFiles/quorvelle_engine_tests.dir/link.txt"
CALLOUTS="$BUILD/tests/CMakeFiles/quorvelle_engine_tests.dir/support/quorvelle_TestGlobalFunctions.cpp.o"

[ -f "$FLAGS_MAKE" ] || skip "no engine flags in $BUILD (Makefile generator needed)"
[ -f "$LINK_TXT" ] && [ -f "$CALLOUTS" ] || skip "build quorvelle_engine_tests in $BUILD first"

mkdir -p "$OUT" || exit 1

# The fuzzer runtime must be there and work.
printf '#include <cstdint>\n#include <cstddef>\nextern "C" int LLVMFuzzerTestOneInput (const uint8_t*, size_t) { return 0; }\n' > "$OUT/probe.cpp"
"$CXX" -fsanitize=fuzzer "$OUT/probe.cpp" -o "$OUT/probe" >/dev/null 2>&1 || skip "clang's fuzzer runtime is missing"

DEFINES="$(sed -n 's/^CXX_DEFINES = //p' "$FLAGS_MAKE")"
INCLUDES="$(sed -n 's/^CXX_INCLUDES = //p' "$FLAGS_MAKE")"

# Libraries of the test binary's link line (everything after its output name).
LIBS="$(tr ' ' '\n' < "$LINK_TXT" | sed -n '/^quorvelle_engine_tests$/,$p' | sed '1d' | tr '\n' ' ')"

cd "$BUILD/tests" || exit 1

# JUCE's audio format module is compiled with the sanitizers and coverage as well: its
# readers parse the headers, and the fuzzer has to see where they go. The build's own
# copy of the module is then not linked from the JUCE library.
JUCE_FORMATS="$(find /usr/share/juce/modules/juce_audio_formats -maxdepth 1 -name 'juce_audio_formats.cpp' | head -1)"
[ -n "$JUCE_FORMATS" ] || skip "JUCE's audio format module source was not found"

OBJS=""
for src in "$HERE/quorvelle_AudioFileFuzz.cpp" "$ROOT"/quorvelle_engine/audio_files/*.cpp "$JUCE_FORMATS"; do
    obj="$OUT/$(basename "$src" .cpp).o"
    # shellcheck disable=SC2086
    eval "\"$CXX\" -std=c++20 -O1 -g -DNDEBUG $DEFINES $INCLUDES -w -fsanitize=fuzzer-no-link,address -c \"$src\" -o \"$obj\"" || exit 1
    OBJS="$OBJS $obj"
done

# The built-in plug-in types are linked as objects of their own, not from the engine's library.
BUILT_IN="$(find "$BUILD/quorvelle_engine/CMakeFiles/quorvelle_built_in_filters.dir" -name '*.o' 2>/dev/null | tr '\n' ' ')"

# shellcheck disable=SC2086
eval "\"$CXX\" -fsanitize=fuzzer,address $OBJS \"$CALLOUTS\" $BUILT_IN $LIBS -o \"$OUT/audio_file_fuzzer\"" || exit 1

# Seeds: what the engine itself writes, made afresh for every run.
rm -rf "$OUT/corpus"
QV_AUDIO_FUZZ_SEEDS="$OUT/corpus" ASAN_OPTIONS="detect_leaks=0" "$OUT/audio_file_fuzzer" || exit 1
[ -n "$(ls "$OUT/corpus")" ] || { echo "no seed files were written"; exit 1; }

ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" \
    "$OUT/audio_file_fuzzer" -max_total_time="$SECONDS_TO_RUN" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
                             -artifact_prefix="$OUT/" "$OUT/corpus"
