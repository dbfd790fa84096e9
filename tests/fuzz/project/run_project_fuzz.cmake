# Builds the project file fuzz target with clang's libFuzzer against the JUCE library of
# the build folder, then runs it for a bounded time over a small seed corpus. Only the
# file format and the fuzz target are compiled, so the test costs little to build.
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

foreach (src "${SOURCE_DIR}/tests/fuzz/project/quorvelle_ProjectFileFuzz.cpp"
             "${SOURCE_DIR}/quorvelle_engine/project/quorvelle_ProjectFileFormat.cpp")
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
                         -o "${WORK}/project_file_fuzzer"
                 RESULT_VARIABLE result)
if (NOT result EQUAL 0)
    message (FATAL_ERROR "linking the project file fuzzer failed")
endif()

# Seeds: an empty project, a project with one item, and the same cut short.
set (corpus "${WORK}/corpus")
file (REMOVE_RECURSE "${corpus}")
file (MAKE_DIRECTORY "${corpus}")

function (write_hex path hex)
    string (LENGTH "${hex}" len)
    math (EXPR last "${len} - 2")
    set (bytes "")
    foreach (i RANGE 0 ${last} 2)
        string (SUBSTRING "${hex}" ${i} 2 b)
        string (APPEND bytes "\\x${b}")
    endforeach()
    execute_process (COMMAND printf "${bytes}" OUTPUT_FILE "${path}")
endfunction()

set (one_item "51503031090000002a0000003600000000000000"
              "6100776176650000612e77617600000000000000f83f"
              "010000000700000014000000"
              "00000000")
string (JOIN "" one_item ${one_item})
string (JOIN "" empty "51503031" "05000000" "14000000" "18000000" "00000000" "00000000" "00000000")
write_hex ("${corpus}/empty" "${empty}")
write_hex ("${corpus}/one_item" "${one_item}")
string (SUBSTRING "${one_item}" 0 60 cut)
write_hex ("${corpus}/cut" "${cut}")

execute_process (COMMAND "${CMAKE_COMMAND}" -E env ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
                         "${WORK}/project_file_fuzzer" -max_total_time=${SECONDS} -timeout=10
                         -rss_limit_mb=1024 -max_len=4096 "-artifact_prefix=${WORK}/" "${corpus}"
                 RESULT_VARIABLE result)

if (NOT result EQUAL 0)
    message (FATAL_ERROR "the project file fuzzer found a failure (exit ${result})")
endif()
