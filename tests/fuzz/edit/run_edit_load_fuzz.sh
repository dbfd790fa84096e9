#!/usr/bin/env bash
# Builds the edit loading fuzz target with clang's libFuzzer from the parts of a build
# folder, then runs it for a bounded time over seeds that the engine writes itself.
#   run_edit_load_fuzz.sh <build folder> <seconds>
# The edit model, its tracks, clips and plug-in lists and the safe XML reading are
# compiled again with AddressSanitizer and coverage; the rest comes from the build.
# Exits 77 (skipped) when clang or its fuzzer runtime is missing, 1 when the fuzzer cannot
# be built or finds a fault.

set -u
BUILD="$1"
SECONDS_TO_RUN="${2:-20}"
HERE="$(cd "$(dirname "$0")" && pwd)"
OUT="$BUILD/tests/fuzz/edit/work"

. "$HERE/../fuzz_common.sh"

fuzz_prepare "$OUT"

SOURCES="$HERE/quorvelle_EditLoadFuzz.cpp $ROOT/quorvelle_engine/utilities/quorvelle_SafeXmlParser.cpp"
for dir in model/edit model/tracks model/clips plugins; do
    SOURCES="$SOURCES $(ls "$ROOT/quorvelle_engine/$dir"/*.cpp)"
done

# shellcheck disable=SC2086
fuzz_build "$OUT/edit_load_fuzzer" $SOURCES || fail "building the edit loading fuzzer failed"

# Seeds: edits that the engine itself made and wrote.
rm -rf "$OUT/corpus"
QV_WRITE_SEEDS="$OUT/corpus" ASAN_OPTIONS="detect_leaks=0" "$OUT/edit_load_fuzzer" \
    || { echo "writing the seed edits failed"; exit 1; }

# And the crowded edits kept from earlier runs, uncompressed. The fuzzer takes their first
# 16 KB (its longest input); EditLoadTest loads them whole.
for f in "$FAULTS"/*.quorvelleedit.gz; do
    gzip -dc "$f" > "$OUT/corpus/$(basename "$f" .gz)" || { echo "unpacking $f failed"; exit 1; }
done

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
