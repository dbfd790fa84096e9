# Builds the project file fuzz target with clang's libFuzzer against the JUCE library of
# the build folder, then runs it for a bounded time over a small seed corpus. Only the
# file format and the fuzz target are compiled, so the test costs little to build.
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

qv_fuzz_build_target ("${CXX}" project_file_fuzzer "project file"
                      tests/fuzz/project/quorvelle_ProjectFileFuzz.cpp
                      quorvelle_engine/project/quorvelle_ProjectFileFormat.cpp)

# In the build (BUILD_ONLY), only the fuzzer is made.
if (BUILD_ONLY)
    return()
endif()

# Seeds: an empty project, a project with one item, and the same cut short.
set (corpus "${WORK}/corpus")
file (REMOVE_RECURSE "${corpus}")
file (MAKE_DIRECTORY "${corpus}")

set (one_item "51503031090000002a0000003600000000000000"
              "6100776176650000612e77617600000000000000f83f"
              "010000000700000014000000"
              "00000000")
string (JOIN "" one_item ${one_item})
string (JOIN "" empty "51503031" "05000000" "14000000" "18000000" "00000000" "00000000" "00000000")
qv_fuzz_write_hex ("${corpus}/empty" "${empty}")
qv_fuzz_write_hex ("${corpus}/one_item" "${one_item}")
string (SUBSTRING "${one_item}" 0 60 cut)
qv_fuzz_write_hex ("${corpus}/cut" "${cut}")

execute_process (COMMAND "${CMAKE_COMMAND}" -E env ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
                         "${WORK}/project_file_fuzzer" -max_total_time=${SECONDS} -timeout=10
                         -rss_limit_mb=1024 -max_len=4096 "-artifact_prefix=${WORK}/" "${corpus}"
                 RESULT_VARIABLE result)

if (NOT result EQUAL 0)
    message (FATAL_ERROR "the project file fuzzer found a failure (exit ${result})")
endif()
