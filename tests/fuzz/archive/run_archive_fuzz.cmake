# Builds the project archive fuzz target with clang's libFuzzer against the JUCE library of
# the build folder, then runs it for a bounded time over a seed corpus that the target
# writes itself (archives of the current format) into an empty corpus folder, and over the
# archives of the archive tests' data folder.
# Prints "SKIPPED:" (the test's skip pattern) when clang or its fuzzer runtime is missing.
# With -DBUILD_ONLY=ON (as the build runs it) it only builds the fuzzer, when it is not up
# to date.

include ("${CMAKE_CURRENT_LIST_DIR}/../fuzz_common.cmake")

qv_fuzz_find_clang (CXX skip_reason "${WORK}")

if (NOT CXX)
    message ("SKIPPED: ${skip_reason}")
    return()
endif()

if (NOT EXISTS "${JUCE_LIB}")
    message (FATAL_ERROR "the JUCE library ${JUCE_LIB} was not built")
endif()

qv_fuzz_build_target ("${CXX}" archive_file_fuzzer archive
                      tests/fuzz/archive/quorvelle_ArchiveFileFuzz.cpp
                      quorvelle_engine/project/quorvelle_ArchiveFile.cpp
                      quorvelle_engine/audio_files/quorvelle_AudioFileChecks.cpp
                      quorvelle_engine/audio_files/quorvelle_CheckedFlacAudioFormat.cpp
                      quorvelle_engine/utilities/quorvelle_CheckedFileOutputStream.cpp
                      quorvelle_engine/utilities/quorvelle_FileReplacement.cpp
                      quorvelle_engine/utilities/quorvelle_CrashTracer.cpp
                      quorvelle_engine/utilities/quorvelle_GlobalFunctions.cpp)

# In the build (BUILD_ONLY), only the fuzzer is made.
if (BUILD_ONLY)
    return()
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
