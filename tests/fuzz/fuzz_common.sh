# shellcheck shell=bash
# Shared by the fuzz scripts, which source it after setting
#   BUILD           the build folder whose objects are linked
#   HERE            the folder of the sourcing script
#   OUT             the script's work folder under the build folder
# It finds clang and its fuzzer runtime and builds a fuzzer from the build's own parts:
# the compile flags, objects and libraries that the build's CMake run listed in
# tests/fuzz/build-info. The fuzzer's sources are compiled with AddressSanitizer and
# coverage; so is every batch of the build (a unity object) that holds one of them, so
# that no function is defined twice, and the batch of the test main, whose main would
# stand beside libFuzzer's. The rest of the build's objects are linked as they are.
# Only a missing clang or fuzzer runtime ends the script with exit code 77 (skipped);
# anything else that keeps the fuzzer from being built is a failure.

ROOT="$(cd "$HERE/../../.." && pwd)"
CXX="${QV_FUZZ_CXX:-clang++}"
# The sanitizers besides the fuzzer's own coverage; a script may add more before it
# compiles (the first report of any of them is a fault the fuzzer stops at).
SANITIZERS="${SANITIZERS:-address}"
# Damaged inputs found before, kept in the source tree as seeds of every run.
FAULTS="$ROOT/tests/data/faults"
JOBS="${QV_FUZZ_JOBS:-${QUORVELLE_JOBS:-$(nproc)}}"
INFO="$BUILD/tests/fuzz/build-info"
# Sources of the build that no fuzzer links.
EXCLUDED_SOURCES="$ROOT/tests/support/quorvelle_TestMain.cpp"

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }

# fuzz_prepare <folder to create>
# Checks for clang, its fuzzer runtime and the build's lists and objects, then sets
# COMPILER and changes to the build's test folder.
fuzz_prepare() {
    command -v "$CXX" >/dev/null 2>&1 || skip "$CXX not found"
    mkdir -p "$OUT" "$1" || fail "cannot make $1"

    # The fuzzer runtime must be there and work.
    printf '#include <cstdint>\n#include <cstddef>\nextern "C" int LLVMFuzzerTestOneInput (const uint8_t*, size_t) { return 0; }\n' > "$OUT/probe.cpp"
    "$CXX" -fsanitize=fuzzer "$OUT/probe.cpp" -o "$OUT/probe" >/dev/null 2>&1 || skip "clang's fuzzer runtime is missing"

    local list
    for list in compile.rsp objects.txt built-in-objects.txt libraries.txt; do
        [ -s "$INFO/$list" ] || fail "$INFO/$list is missing: configure $BUILD with cmake first"
    done

    while read -r object; do
        [ -f "$object" ] || fail "$object is missing: build quorvelle_engine_tests in $BUILD first"
    done < <(fuzz_build_objects)

    # Compiled through ccache when there is one, so that a second run costs little; the
    # precompiled header is made anew by every run, so its time is not part of the key.
    COMPILER="$CXX"
    if command -v ccache >/dev/null 2>&1; then
        COMPILER="ccache $CXX"
        export CCACHE_NOHASHDIR=true CCACHE_BASEDIR="$ROOT"
        export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
    fi

    cd "$BUILD/tests" || fail "no folder $BUILD/tests"
}

# The build's objects, one a line (its lists name the precompiled headers too).
fuzz_build_objects() {
    grep -h '\.o$' "$INFO/objects.txt" "$INFO/built-in-objects.txt"
}

# The sources of an object of the build, one a line: the members of a batch (its unity
# file lies beside it, without the ".o"), or the one source whose path ends in the
# object's path below its target's folder.
fuzz_object_sources() {
    case "$1" in
        */Unity/unity_*_cxx.cxx.o)
            sed -n 's/^#include "\(.*\)"$/\1/p' "${1%.o}" ;;
        *)
            local relative="${1#*.dir/}"
            printf '%s\n' "${relative%.o}" ;;
    esac
}

# Whether the source (an absolute path) is the one named by the path ending.
fuzz_same_source() {
    case "$1" in
        "$2" | */"$2") return 0 ;;
    esac
    return 1
}

# fuzz_build <fuzzer> <source>...
# Compiles the sources (with the build's stand-in call-outs) and the batches that hold
# any of them, and links them with the rest of the build's objects and its libraries
# into the fuzzer, in OUT. Fails when any step fails.
fuzz_build() {
    local fuzzer="$1"
    shift
    local sources=("$@" "$ROOT/tests/support/quorvelle_TestGlobalFunctions.cpp")
    local units="$OUT/units"
    rm -rf "$units"
    mkdir -p "$units" || return 1

    # Every object of the build is kept, or left out: a batch (a unity object) holding a
    # fuzzer's source or an excluded one is compiled here whole, but for the excluded
    # ones; an object of one such source alone gives way to the source compiled alone.
    local kept=() builtIn=() members=() found=() object member source excluded replaced n=0
    declare -A inBatch=()
    while read -r object; do
        replaced=0
        members=()
        found=()
        while read -r member; do
            excluded=0
            for source in $EXCLUDED_SOURCES; do
                if fuzz_same_source "$source" "$member"; then excluded=1; fi
            done
            for source in "${sources[@]}"; do
                if fuzz_same_source "$source" "$member"; then found+=("$source"); fi
            done
            if [ "$excluded" -eq 1 ]; then replaced=1; else members+=("$member"); fi
        done < <(fuzz_object_sources "$object")
        [ "${#found[@]}" -eq 0 ] || replaced=1

        if [ "$replaced" -eq 0 ]; then
            if grep -qxF "$object" "$INFO/built-in-objects.txt"; then builtIn+=("$object"); else kept+=("$object"); fi
        elif [ "${object#*/Unity/unity_}" != "$object" ]; then
            for source in "${found[@]}"; do inBatch["$source"]=1; done
            n=$((n + 1))
            [ "${#members[@]}" -eq 0 ] || printf '#include "%s"\n' "${members[@]}" > "$units/batch_$n.cxx"
        fi
    done < <(fuzz_build_objects)

    # The fuzzer's sources outside the batches, each alone.
    local i=0
    for source in "${sources[@]}"; do
        [ -z "${inBatch[$source]:-}" ] || continue
        [ -f "$source" ] || { echo "no source $source"; return 1; }
        i=$((i + 1))
        case "$source" in
            "$ROOT"/*) printf '#include "%s"\n' "$source" > "$units/own_${i}_$(basename "$source" .cpp).cxx" ;;
            *) printf '#include "%s"\n' "$source" > "$units/foreign_${i}_$(basename "$source" .cpp).cxx" ;;
        esac
    done

    local flags="-std=c++20 -O1 -gline-tables-only -DNDEBUG @$INFO/compile.rsp -w -fsanitize=fuzzer-no-link,$SANITIZERS -fno-sanitize-recover=all"
    # The precompiled header goes past ccache: clang writes the headers' absolute paths into
    # it, and ccache, which keys by paths below the clone, would hand one clone the header
    # another clone made, naming that clone's files. The objects compiled with it are
    # cached, keyed by its contents.
    # shellcheck disable=SC2086
    $CXX $flags -x c++-header "$ROOT/quorvelle_engine/quorvelle_JuceHeaders.h" -o "$units/juce.pch" \
        || { echo "compiling JUCE's headers failed"; return 1; }

    export COMPILER flags units
    find "$units" -name '*.cxx' | xargs -P "$JOBS" -n 1 bash -c '
        pch="-include-pch $units/juce.pch"
        case "$1" in */foreign_*) pch="" ;; esac
        $COMPILER $flags $pch -x c++ -c "$1" -o "$1.o" || { echo "compiling $1 failed"; exit 255; }' unit \
        || return 1

    # The build's objects are searched as a library: only what the fuzzer needs is linked.
    rm -f "$OUT/build-objects.a"
    printf '%s\n' "${kept[@]}" | xargs ar qcT "$OUT/build-objects.a" || return 1

    # shellcheck disable=SC2046
    "$CXX" -fsanitize=fuzzer,"$SANITIZERS" $(find "$units" -name '*.o') "${builtIn[@]}" "$OUT/build-objects.a" \
           $(cat "$INFO/libraries.txt") -o "$fuzzer"
}
