#!/usr/bin/env bash
# Builds the edit loading fuzz target with clang's libFuzzer from the parts of a build
# folder, then runs it for a bounded time over seeds that the engine writes itself.
#   run_edit_load_fuzz.sh <build folder> <seconds> | --build   (--build: only build the fuzzer)
# What loading an edit reaches of the edit model, its tracks, clips and plug-in lists, the
# safe XML reading and the few helpers below is compiled again with AddressSanitizer and
# coverage; the rest comes from the build.
# Exits 77 (skipped) when clang or its fuzzer runtime is missing, 1 when the fuzzer cannot
# be built or finds a fault.

set -u
BUILD="$1"
SECONDS_TO_RUN="${2:-20}"
HERE="$(cd "$(dirname "$0")" && pwd)"
OUT="$BUILD/tests/fuzz/edit/work"

. "$HERE/../fuzz_common.sh"

fuzz_prepare "$OUT"

# What loading, writing and destroying an edit reaches. Of the folders it goes through, the
# files that only commands, renders, playback and screens call (pasting, region commands,
# clip edits, proxies, beat and transient detection, the playback graph, plug-in tiles
# and windows) are not instrumented (linked as the build made them, or compiled plainly
# beside the fuzzed files of their batch): no input reaches them.
NOT_REACHED=(model/edit/quorvelle_EditPaste.cpp model/edit/quorvelle_EditRegionCommands.cpp
    model/clips/quorvelle_AudioClipBeatDetection.cpp model/clips/quorvelle_AudioClipProxies.cpp
    model/clips/quorvelle_ClipEffectRenderJobs.cpp model/clips/quorvelle_ClipSetClipboard.cpp
    model/clips/quorvelle_FadeAutomation.cpp model/clips/quorvelle_MidiClipEditing.cpp
    model/clips/quorvelle_SelectedClipEdits.cpp model/clips/quorvelle_TimestretchingPreviewAudioNode.cpp
    model/clips/quorvelle_TransientDetectionJob.cpp model/clips/quorvelle_WarpTimeRendering.cpp
    model/tracks/quorvelle_ClipInsertion.cpp model/tracks/quorvelle_TrackNodeBuilding.cpp
    model/tracks/quorvelle_TrackOperations.cpp plugins/quorvelle_FilterAudioNode.cpp
    plugins/quorvelle_AudioFilterComponent.cpp plugins/quorvelle_PluginWindowState.cpp)
# Beside those folders: the safe XML reading, the edit's tempo sections, the model's names,
# the temporary folders and the safe replacing of a file that writing an edit goes through.
SOURCES="$HERE/quorvelle_EditLoadFuzz.cpp"
for source in utilities/quorvelle_SafeXmlParser.cpp model/automation/quorvelle_TempoSections.cpp \
              utilities/quorvelle_ModelIds.cpp utilities/quorvelle_TempDirectoryManager.cpp \
              utilities/quorvelle_FileReplacement.cpp; do
    SOURCES="$SOURCES $ROOT/quorvelle_engine/$source"
done
for dir in model/edit model/tracks model/clips plugins; do
    for source in "$ROOT/quorvelle_engine/$dir"/*.cpp; do
        reached=1
        for other in "${NOT_REACHED[@]}"; do
            [ "$source" != "$ROOT/quorvelle_engine/$other" ] || reached=0
        done
        [ "$reached" -eq 0 ] || SOURCES="$SOURCES $source"
    done
done

# shellcheck disable=SC2086
fuzz_build "$OUT/edit_load_fuzzer" $SOURCES || fail "building the edit loading fuzzer failed"
[ "$BUILD_ONLY" -eq 0 ] || exit 0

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
