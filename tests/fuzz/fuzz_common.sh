# shellcheck shell=bash
# Shared by the fuzz scripts, which source it after setting
#   BUILD           the build folder whose objects are linked
#   HERE            the folder of the sourcing script
#   OUT             the script's work folder under the build folder
#   SECONDS_TO_RUN  how long to fuzz, or "--build": only build the fuzzer (the build's
#                   own targets do so, so that the test finds it made)
# It finds clang and its fuzzer runtime and builds a fuzzer from the build's own parts:
# the compile flags, objects and libraries that the build's CMake run listed in
# tests/fuzz/build-info. The fuzzer's sources are compiled with AddressSanitizer and
# coverage. A batch of the build (a unity object) that holds one of them is replaced: its
# fuzzed members are compiled so, its other members once more without instrumentation,
# so that no function is defined twice. The rest of the build's objects are linked as
# they are. A fuzzer already built from the same units and flags, newer than every file
# they read and every object it links, is not built again.
# Only a missing clang or fuzzer runtime ends the script with exit code 77 (skipped; in
# a build, with 0); anything else that keeps the fuzzer from being built is a failure.

ROOT="$(cd "$HERE/../../.." && pwd)"
CXX="${QV_FUZZ_CXX:-clang++}"
# The sanitizers besides the fuzzer's own coverage; a script may add more before it
# compiles (the first report of any of them is a fault the fuzzer stops at).
SANITIZERS="${SANITIZERS:-address}"
# Damaged inputs found before, kept in the source tree as seeds of every run.
FAULTS="$ROOT/tests/data/faults"
BUILD_ONLY=0
[ "${SECONDS_TO_RUN:-}" != "--build" ] || BUILD_ONLY=1
# In a build the fuzzers are built beside the build's own compiles, each one unit at a time.
if [ "$BUILD_ONLY" -eq 1 ]; then
    JOBS="${QV_FUZZ_JOBS:-1}"
else
    JOBS="${QV_FUZZ_JOBS:-${QUORVELLE_JOBS:-$(nproc)}}"
fi
INFO="$BUILD/tests/fuzz/build-info"
# What every fuzzer of the build folder shares, made once (fuzz_shared).
SHARED="$BUILD/tests/fuzz/shared"
# Sources of the build that no fuzzer links (the test main, alone in its object).
EXCLUDED_SOURCES="$ROOT/tests/support/quorvelle_TestMain.cpp"
# The build's stand-in call-outs, linked into every fuzzer.
STAND_INS="$ROOT/tests/support/quorvelle_TestGlobalFunctions.cpp"

# The fuzzed code is compiled with the sanitizers and coverage; the rest of a replaced
# batch and the stand-ins without either, quickly (-O0 compiles in half the time of -O1).
BASE_FLAGS="-std=c++20 -DNDEBUG @$INFO/compile.rsp -w"
INSTRUMENTED_FLAGS="$BASE_FLAGS -O1 -gline-tables-only -fsanitize=fuzzer-no-link,address -fno-sanitize-recover=all"
PLAIN_FLAGS="$BASE_FLAGS -O0 -g0"

skip() {
    echo "SKIPPED: $*"
    if [ "$BUILD_ONLY" -eq 1 ]; then exit 0; fi
    exit 77
}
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
    fuzz_shared || fail "building what the fuzzers share failed"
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

# The files that the make rules in the dependency files given name, one a line.
fuzz_dependencies() {
    sed -e 's/\\$//' -e 's/^[^:]*://' "$@" | tr ' ' '\n' | sed '/^$/d' | sort -u
}

# fuzz_up_to_date <output> <stamp> <dependency file>...
# Whether the output exists, was made with the stamp text (its flags and inputs) and is
# newer than every file the dependency files name.
fuzz_up_to_date() {
    local output="$1" stamp="$2" dependency
    shift 2
    [ -f "$output" ] && [ -f "$output.stamp" ] || return 1
    [ "$(cat "$output.stamp")" = "$stamp" ] || return 1
    for dependency in "$@"; do [ -f "$dependency" ] || return 1; done
    while read -r dependency; do
        if [ "$dependency" -nt "$output" ]; then return 1; fi
    done < <(fuzz_dependencies "$@")
    return 0
}

# fuzz_compile_shared <output> <flags> <source>: compiles the source to the output,
# unless it is up to date; a header (.h) becomes a precompiled header, which holds the
# templates its inline functions use already instantiated (each unit compiled over it
# would otherwise instantiate them at its end: 1.5 of a plain unit's 6 CPU-seconds).
fuzz_compile_shared() {
    local output="$1" flags="$2" source="$3" kind=c++
    case "$source" in *.h) kind=c++-header flags="$flags -fpch-instantiate-templates" ;; esac
    if fuzz_up_to_date "$output" "$flags $source" "$output.d"; then return 0; fi
    rm -f "$output" "$output.stamp"
    # shellcheck disable=SC2086
    $CXX $flags -MD -MF "$output.d" -x "$kind" -c "$source" -o "$output" \
        || { echo "compiling $source failed"; return 1; }
    printf '%s' "$flags $source" > "$output.stamp"
}

# Makes (once for every fuzzer of the build folder, one fuzzer at a time) the precompiled
# headers of JUCE for the instrumented and the plain compiles, and the stand-in call-outs.
# The headers go past ccache: clang writes the headers' absolute paths into them, and
# ccache, which keys by paths below the clone, would hand one clone the header another
# clone made, naming that clone's files. The objects compiled with them are cached, keyed
# by their contents.
fuzz_shared() {
    mkdir -p "$SHARED" || return 1
    (
        flock 8 || exit 1
        fuzz_compile_shared "$SHARED/instrumented.pch" "$INSTRUMENTED_FLAGS" "$ROOT/quorvelle_engine/quorvelle_JuceHeaders.h" || exit 1
        fuzz_compile_shared "$SHARED/plain.pch" "$PLAIN_FLAGS" "$ROOT/quorvelle_engine/quorvelle_JuceHeaders.h" || exit 1
        fuzz_compile_shared "$SHARED/stand-ins.o" "$PLAIN_FLAGS -include-pch $SHARED/plain.pch" "$STAND_INS"
    ) 8>>"$SHARED/lock"
}

# fuzz_build <fuzzer> <source>...
# Compiles the sources (each alone where no batch of the build holds it) and the other
# members of the batches that hold any of them, and links them with the rest of the
# build's objects, the stand-in call-outs and the build's libraries into the fuzzer, in
# OUT, unless the fuzzer there is up to date. Fails when any step fails.
fuzz_build() {
    local fuzzer="$1"
    shift
    local sources=("$@")
    local plan="$OUT/units.plan" units="$OUT/units"
    rm -rf "$plan"
    mkdir -p "$plan" || return 1

    # Every object of the build is kept, or left out: a batch (a unity object) holding a
    # fuzzer's source or an excluded one is compiled here, in two units (its fuzzed
    # members instrumented, the others plain) but for the excluded ones; an object of one
    # such source alone gives way to the source compiled alone.
    local kept=() builtIn=() members=() fuzzed=() found=() object member source excluded replaced n=0
    declare -A inBatch=()
    while read -r object; do
        replaced=0
        members=()
        fuzzed=()
        found=()
        while read -r member; do
            excluded=0
            for source in $EXCLUDED_SOURCES; do
                if fuzz_same_source "$source" "$member"; then excluded=1; fi
            done
            local isFuzzed=0
            for source in "${sources[@]}"; do
                if fuzz_same_source "$source" "$member"; then found+=("$source"); isFuzzed=1; fi
            done
            if [ "$excluded" -eq 1 ]; then
                replaced=1
            elif [ "$isFuzzed" -eq 1 ]; then
                fuzzed+=("$member")
            else
                members+=("$member")
            fi
        done < <(fuzz_object_sources "$object")
        [ "${#found[@]}" -eq 0 ] || replaced=1

        if [ "$replaced" -eq 0 ]; then
            if grep -qxF "$object" "$INFO/built-in-objects.txt"; then builtIn+=("$object"); else kept+=("$object"); fi
        elif [ "${object#*/Unity/unity_}" != "$object" ]; then
            for source in "${found[@]}"; do inBatch["$source"]=1; done
            n=$((n + 1))
            [ "${#fuzzed[@]}" -eq 0 ] || printf '#include "%s"\n' "${fuzzed[@]}" > "$plan/batch_$n.cxx"
            [ "${#members[@]}" -eq 0 ] || printf '#include "%s"\n' "${members[@]}" > "$plan/plain_$n.cxx"
        fi
    done < <(fuzz_build_objects)

    # The fuzzer's sources outside the batches, each alone.
    local i=0
    for source in "${sources[@]}"; do
        [ -z "${inBatch[$source]:-}" ] || continue
        [ -f "$source" ] || { echo "no source $source"; return 1; }
        i=$((i + 1))
        case "$source" in
            "$ROOT"/*) printf '#include "%s"\n' "$source" > "$plan/own_${i}_$(basename "$source" .cpp).cxx" ;;
            *) printf '#include "%s"\n' "$source" > "$plan/foreign_${i}_$(basename "$source" .cpp).cxx" ;;
        esac
    done

    # The objects linked as they are, the precompiled headers and the scripts are inputs
    # as well.
    { printf '%s:' "$fuzzer"; printf ' %s' "${kept[@]}" "${builtIn[@]}" "$SHARED"/*.pch "$SHARED/stand-ins.o" \
          "$INFO/compile.rsp" "$INFO/libraries.txt" "$ROOT/tests/fuzz/fuzz_common.sh" "$HERE/$(basename "$0")"; echo; } > "$plan/inputs.d"

    local flags="$INSTRUMENTED_FLAGS -fsanitize=$SANITIZERS"
    local stamp
    stamp="$(cd "$plan" && for unit in *; do echo "== $unit"; cat "$unit"; done; echo "$flags"; echo "$PLAIN_FLAGS")"
    if [ -d "$units" ] && fuzz_up_to_date "$fuzzer" "$stamp" "$units"/*.d; then
        echo "$fuzzer is up to date"
        rm -rf "$plan"
        return 0
    fi
    rm -rf "$units" "$fuzzer" "$fuzzer.stamp"
    mv "$plan" "$units" || return 1

    export COMPILER flags units SHARED PLAIN_FLAGS
    find "$units" -name '*.cxx' | xargs -P "$JOBS" -n 1 bash -c '
        case "$1" in
            */foreign_*) unitFlags="$flags" ;;
            */plain_*) unitFlags="$PLAIN_FLAGS -include-pch $SHARED/plain.pch" ;;
            *) unitFlags="$flags -include-pch $SHARED/instrumented.pch" ;;
        esac
        $COMPILER $unitFlags -MD -MF "$1.d" -x c++ -c "$1" -o "$1.o" || { echo "compiling $1 failed"; exit 255; }' unit \
        || return 1

    # The build's objects are searched as a library: only what the fuzzer needs is linked.
    rm -f "$OUT/build-objects.a"
    printf '%s\n' "${kept[@]}" | xargs ar qcT "$OUT/build-objects.a" || return 1

    # shellcheck disable=SC2046
    "$CXX" -fsanitize=fuzzer,"$SANITIZERS" $(find "$units" -name '*.o') "$SHARED/stand-ins.o" "${builtIn[@]}" "$OUT/build-objects.a" \
           $(cat "$INFO/libraries.txt") -o "$fuzzer" || return 1
    printf '%s' "$stamp" > "$fuzzer.stamp"
}
