#!/bin/sh
# Builds the edit loading fuzz target with clang's libFuzzer against the engine and JUCE
# libraries of a gcc build folder, then runs it for a bounded time over seeds that the
# engine writes itself.
#   run_edit_load_fuzz.sh <build folder> <seconds>
# The edit model, its tracks, clips and plug-in lists and the safe XML reading are
# compiled again with AddressSanitizer and coverage; the rest comes from the build.
# Exits 77 (skipped) when clang, its fuzzer runtime or the build's libraries are missing.

set -u
BUILD="$1"
SECONDS_TO_RUN="${2:-20}"
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../../.." && pwd)"
OUT="$BUILD/tests/fuzz/edit/work"
CXX="${QV_FUZZ_CXX:-clang++}"
JOBS="${QV_FUZZ_JOBS:-$(nproc)}"

skip() { echo "SKIPPED: $*"; exit 77; }

command -v "$CXX" >/dev/null 2>&1 || skip "$CXX not found"

FLAGS_MAKE="$BUILD/quorvelle_engine/CMakeFiles/quorvelle_engine.dir/flags.make"
LINK_TXT="$BUILD/tests/CMakeFiles/quorvelle_engine_tests.dir/link.txt"
CALLOUTS="$BUILD/tests/CMakeFiles/quorvelle_engine_tests.dir/support/quorvelle_TestGlobalFunctions.cpp.o"

[ -f "$FLAGS_MAKE" ] || skip "no engine flags in $BUILD (Makefile generator needed)"
[ -f "$LINK_TXT" ] && [ -f "$CALLOUTS" ] || skip "build quorvelle_engine_tests in $BUILD first"

mkdir -p "$OUT/obj" || exit 1

# The fuzzer runtime must be there and work.
printf '#include <cstdint>\n#include <cstddef>\nextern "C" int LLVMFuzzerTestOneInput (const uint8_t*, size_t) { return 0; }\n' > "$OUT/probe.cpp"
"$CXX" -fsanitize=fuzzer "$OUT/probe.cpp" -o "$OUT/probe" >/dev/null 2>&1 || skip "clang's fuzzer runtime is missing"

DEFINES="$(sed -n 's/^CXX_DEFINES = //p' "$FLAGS_MAKE")"
INCLUDES="$(sed -n 's/^CXX_INCLUDES = //p' "$FLAGS_MAKE")"

# Libraries of the test binary's link line (everything after its output name).
LIBS="$(tr ' ' '\n' < "$LINK_TXT" | sed -n '/^quorvelle_engine_tests$/,$p' | sed '1d' | tr '\n' ' ')"

# Compiled through ccache when there is one, so that a second run costs little.
COMPILER="$CXX"
command -v ccache >/dev/null 2>&1 && COMPILER="ccache $CXX"

SOURCES="$HERE/quorvelle_EditLoadFuzz.cpp $ROOT/quorvelle_engine/utilities/quorvelle_SafeXmlParser.cpp"
for dir in model/edit model/tracks model/clips plugins; do
    SOURCES="$SOURCES $(ls "$ROOT/quorvelle_engine/$dir"/*.cpp)"
done

cd "$BUILD/tests" || exit 1

# One compile per source, several at once; any failure stops the test.
export COMPILER DEFINES INCLUDES OUT
printf '%s\n' $SOURCES | xargs -P "$JOBS" -I{} sh -c '
    obj="$OUT/obj/$(basename "{}" .cpp).o"
    eval "$COMPILER -std=c++20 -O1 -g -DNDEBUG $DEFINES $INCLUDES -w -fsanitize=fuzzer-no-link,address -c \"{}\" -o \"$obj\""' \
    || { echo "compiling the edit loading fuzzer failed"; exit 1; }

OBJS=""
for src in $SOURCES; do
    OBJS="$OBJS $OUT/obj/$(basename "$src" .cpp).o"
done

# The built-in plug-in types are linked as objects of their own, not from the engine's library.
BUILT_IN="$(find "$BUILD/quorvelle_engine/CMakeFiles/quorvelle_built_in_filters.dir" -name '*.o' 2>/dev/null | tr '\n' ' ')"

# shellcheck disable=SC2086
eval "\"$CXX\" -fsanitize=fuzzer,address $OBJS \"$CALLOUTS\" $BUILT_IN $LIBS -o \"$OUT/edit_load_fuzzer\"" \
    || { echo "linking the edit loading fuzzer failed"; exit 1; }

# Seeds: edits that the engine itself made and wrote.
rm -rf "$OUT/corpus"
QV_WRITE_SEEDS="$OUT/corpus" ASAN_OPTIONS="detect_leaks=0" "$OUT/edit_load_fuzzer" \
    || { echo "writing the seed edits failed"; exit 1; }

# Words of the edit format and of XML's markup, for the mutator.
cat > "$OUT/edit.dict" <<'DICT'
"<EDIT>"
"</EDIT>"
"<TRACK"
"</TRACK>"
"<FOLDERTRACK"
"</FOLDERTRACK>"
"<AUTOMATIONTRACK"
"<MARKERTRACK"
"<TEMPOTRACK"
"<CLIP"
"</CLIP>"
"<FILTER"
"<MASTERFILTERS>"
"<TEMPOSEQUENCE>"
"<MIDISEQUENCE"
"<NOTE"
" type=\"midi\""
" type=\"volume\""
" start=\""
" length=\""
" mediaId=\""
"<!DOCTYPE"
"<!ENTITY"
"SYSTEM"
"<![CDATA["
"]]>"
"<!--"
"-->"
"<?"
"?>"
"&amp;"
"&#x"
"/>"
DICT

ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" \
    "$OUT/edit_load_fuzzer" -max_total_time="$SECONDS_TO_RUN" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
        -dict="$OUT/edit.dict" "-artifact_prefix=$OUT/" "$OUT/corpus"
