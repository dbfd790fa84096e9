# shellcheck shell=sh disable=SC2034
# Shared by the fuzz scripts, which source it after setting
#   BUILD           the gcc build folder whose engine and JUCE libraries are linked
#   HERE            the folder of the sourcing script
#   OUT             the script's work folder under the build folder
# It finds clang and its fuzzer runtime, reads the engine's compiler flags and the test
# binary's libraries, compiles sources with AddressSanitizer and coverage, and links.
# Whatever is missing ends the script with exit code 77 (skipped).

ROOT="$(cd "$HERE/../../.." && pwd)"
CXX="${QV_FUZZ_CXX:-clang++}"
# The sanitizers besides the fuzzer's own coverage; a script may add more before it
# compiles (the first report of any of them is a fault the fuzzer stops at).
SANITIZERS="${SANITIZERS:-address}"
# Damaged inputs found before, kept in the source tree as seeds of every run.
FAULTS="$ROOT/tests/data/faults"
JOBS="${QV_FUZZ_JOBS:-$(nproc)}"

skip() { echo "SKIPPED: $*"; exit 77; }

# fuzz_prepare <folder to create>
# Checks for clang, its fuzzer runtime and the build's files, then sets DEFINES,
# INCLUDES, LIBS, CALLOUTS and COMPILER and changes to the build's test folder.
fuzz_prepare() {
    command -v "$CXX" >/dev/null 2>&1 || skip "$CXX not found"

    FLAGS_MAKE="$BUILD/quorvelle_engine/CMakeFiles/quorvelle_engine.dir/flags.make"
    LINK_TXT="$BUILD/tests/CMakeFiles/quorvelle_engine_tests.dir/link.txt"
    CALLOUTS="$BUILD/tests/CMakeFiles/quorvelle_engine_tests.dir/support/quorvelle_TestGlobalFunctions.cpp.o"

    [ -f "$FLAGS_MAKE" ] || skip "no engine flags in $BUILD (Makefile generator needed)"
    [ -f "$LINK_TXT" ] && [ -f "$CALLOUTS" ] || skip "build quorvelle_engine_tests in $BUILD first"

    mkdir -p "$1" || exit 1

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

    cd "$BUILD/tests" || exit 1
}

# fuzz_compile <object folder> <source>...
# One compile per source, several at once; fails when any of them fails. Sets OBJS.
fuzz_compile() {
    FUZZ_OBJ_DIR="$1"
    shift
    mkdir -p "$FUZZ_OBJ_DIR" || return 1
    export COMPILER DEFINES INCLUDES FUZZ_OBJ_DIR SANITIZERS
    printf '%s\n' "$@" | xargs -P "$JOBS" -I{} sh -c '
        obj="$FUZZ_OBJ_DIR/$(basename "{}" .cpp).o"
        eval "$COMPILER -std=c++20 -O1 -g -DNDEBUG $DEFINES $INCLUDES -w -fsanitize=fuzzer-no-link,$SANITIZERS -fno-sanitize-recover=all -c \"{}\" -o \"$obj\""' \
        || return 1

    OBJS=""
    for src in "$@"; do
        OBJS="$OBJS $FUZZ_OBJ_DIR/$(basename "$src" .cpp).o"
    done
}

# fuzz_link <fuzzer>
# Links OBJS with the test binary's callouts, the built-in plug-in types and the
# build's libraries into the given executable.
fuzz_link() {
    # The built-in plug-in types are linked as objects of their own, not from the engine's library.
    BUILT_IN="$(find "$BUILD/quorvelle_engine/CMakeFiles/quorvelle_built_in_filters.dir" -name '*.o' 2>/dev/null | tr '\n' ' ')"

    # shellcheck disable=SC2086
    eval "\"$CXX\" -fsanitize=fuzzer,$SANITIZERS $OBJS \"$CALLOUTS\" $BUILT_IN $LIBS -o \"$1\""
}
