#!/usr/bin/env bash
# Builds the audio file fuzz target with clang's libFuzzer from the parts of a build folder
# (the audio file code, JUCE's audio formats and the target compiled with sanitizers and
# coverage), has it write its seed corpus (short files of every format, written by the
# engine), then fuzzes for a bounded time.
#   run_audio_fuzz.sh <build folder> <seconds> | --build   (--build: only build the fuzzer)
# Exits 77 (skipped) when clang or its fuzzer runtime is missing, 1 when the fuzzer cannot
# be built or finds a fault.

set -u
BUILD="$1"
SECONDS_TO_RUN="${2:-30}"
HERE="$(cd "$(dirname "$0")" && pwd)"
OUT="$BUILD/tests/fuzz/audio/work"

# The readers are fuzzed for undefined behaviour as well (a flag loaded from a header
# field never set, a word loaded from an odd address).
SANITIZERS="address,undefined"
. "$HERE/../fuzz_common.sh"

fuzz_prepare "$OUT"

# JUCE's audio format module is compiled with the sanitizers and coverage as well: its
# readers parse the headers, and the fuzzer has to see where they go. The build's own
# copy of the module is then not linked from the JUCE library.
JUCE_FORMATS=/usr/share/juce/modules/juce_audio_formats/juce_audio_formats.cpp
[ -f "$JUCE_FORMATS" ] || fail "JUCE's audio format module source $JUCE_FORMATS was not found"

fuzz_build "$OUT/audio_file_fuzzer" "$HERE/quorvelle_AudioFileFuzz.cpp" "$ROOT"/quorvelle_engine/audio_files/*.cpp \
           "$ROOT"/quorvelle_engine/audio_files/formats/*.cpp "$JUCE_FORMATS" \
    || fail "building the audio file fuzzer failed"
[ "$BUILD_ONLY" -eq 0 ] || exit 0

# Seeds: what the engine itself writes, made afresh for every run.
rm -rf "$OUT/corpus"
QV_AUDIO_FUZZ_SEEDS="$OUT/corpus" ASAN_OPTIONS="detect_leaks=0" "$OUT/audio_file_fuzzer" || exit 1
[ -n "$(ls "$OUT/corpus")" ] || { echo "no seed files were written"; exit 1; }
# And the damaged audio files kept from earlier runs: each is read once on its own first.
FAULT_FILES="$(find "$FAULTS" -maxdepth 1 \( -name '*.wav' -o -name '*.aif*' \) | sort)"
[ -n "$FAULT_FILES" ] || { echo "no damaged audio files in $FAULTS"; exit 1; }
# shellcheck disable=SC2086
ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" "$OUT/audio_file_fuzzer" $FAULT_FILES || exit 1
# shellcheck disable=SC2086
cp $FAULT_FILES "$OUT/corpus/" || exit 1

ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" \
    "$OUT/audio_file_fuzzer" -max_total_time="$SECONDS_TO_RUN" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
                             -artifact_prefix="$OUT/" "$OUT/corpus"
