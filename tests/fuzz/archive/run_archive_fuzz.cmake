# Builds the project archive fuzz target with clang's libFuzzer against the JUCE library of
# the build folder, then runs it for a bounded time over a seed corpus that the target
# writes itself (archives of the current format) into an empty corpus folder, and over the
# archives of the archive tests' data folder.
# Prints "SKIPPED:" (the test's skip pattern) when clang or its fuzzer runtime is missing.

find_program (CXX clang++)

if (NOT CXX)
    message ("SKIPPED: clang++ not found")
    return()
endif()

if (NOT EXISTS "${JUCE_LIB}")
    message (FATAL_ERROR "the JUCE library ${JUCE_LIB} was not built")
endif()

file (MAKE_DIRECTORY "${WORK}")
file (WRITE "${WORK}/probe.cpp" "#include <cstdint>\n#include <cstddef>\nextern \"C\" int LLVMFuzzerTestOneInput (const uint8_t*, size_t) { return 0; }\n")
execute_process (COMMAND "${CXX}" -fsanitize=fuzzer "${WORK}/probe.cpp" -o "${WORK}/probe"
                 RESULT_VARIABLE probe OUTPUT_QUIET ERROR_QUIET)

if (NOT probe EQUAL 0)
    message ("SKIPPED: clang's fuzzer runtime is missing")
    return()
endif()

string (REPLACE "|" ";" includes "${INCLUDES}")
string (REPLACE "|" ";" defines "${DEFINES}")
string (REPLACE "|" ";" libs "${LIBS}")
list (TRANSFORM includes PREPEND "-I")
list (TRANSFORM defines PREPEND "-D")

set (objects "")

foreach (src "${SOURCE_DIR}/tests/fuzz/archive/quorvelle_ArchiveFileFuzz.cpp"
             "${SOURCE_DIR}/quorvelle_engine/project/quorvelle_ArchiveFile.cpp"
             "${SOURCE_DIR}/quorvelle_engine/audio_files/quorvelle_AudioFileChecks.cpp"
             "${SOURCE_DIR}/quorvelle_engine/audio_files/quorvelle_CheckedFlacAudioFormat.cpp"
             "${SOURCE_DIR}/quorvelle_engine/utilities/quorvelle_CheckedFileOutputStream.cpp"
             "${SOURCE_DIR}/quorvelle_engine/utilities/quorvelle_FileReplacement.cpp"
             "${SOURCE_DIR}/quorvelle_engine/utilities/quorvelle_CrashTracer.cpp"
             "${SOURCE_DIR}/quorvelle_engine/utilities/quorvelle_GlobalFunctions.cpp")
    get_filename_component (name "${src}" NAME_WE)
    set (obj "${WORK}/${name}.o")
    execute_process (COMMAND "${CXX}" -std=c++20 -O1 -g -DNDEBUG -w -fsanitize=fuzzer-no-link,address
                             "-I${SOURCE_DIR}" ${includes} ${defines} -c "${src}" -o "${obj}"
                     RESULT_VARIABLE result)
    if (NOT result EQUAL 0)
        message (FATAL_ERROR "compiling ${src} failed")
    endif()
    list (APPEND objects "${obj}")
endforeach()

execute_process (COMMAND "${CXX}" -fsanitize=fuzzer,address ${objects} "${JUCE_LIB}" ${libs} -lpthread -ldl -lrt
                         -o "${WORK}/archive_file_fuzzer"
                 RESULT_VARIABLE result)
if (NOT result EQUAL 0)
    message (FATAL_ERROR "linking the archive fuzzer failed")
endif()

set (corpus "${WORK}/corpus")
file (REMOVE_RECURSE "${corpus}")
file (MAKE_DIRECTORY "${corpus}")

# Archives that were found to be mishandled (members named "~/..." that were unpacked into
# the home folder) are seeds too, read from a second corpus folder.
set (found "${WORK}/found")
file (REMOVE_RECURSE "${found}")
file (GLOB found_archives "${SOURCE_DIR}/tests/engine/project/data/*.qvlarch")
file (COPY ${found_archives} DESTINATION "${found}")

execute_process (COMMAND "${CMAKE_COMMAND}" -E env ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
                         "${WORK}/archive_file_fuzzer" -max_total_time=${SECONDS} -timeout=10
                         -rss_limit_mb=1024 -max_len=8192 "-artifact_prefix=${WORK}/" "${corpus}" "${found}"
                 RESULT_VARIABLE result)

if (NOT result EQUAL 0)
    message (FATAL_ERROR "the archive fuzzer found a failure (exit ${result})")
endif()
