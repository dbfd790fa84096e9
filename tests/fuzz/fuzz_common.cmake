# Steps the fuzz scripts share: finding clang++ with a linking libFuzzer runtime, building a
# fuzz target from a few sources against the build folder's JUCE library, and writing seeds.

# Sets ${cxx_var} to clang++ when it is found and links a libFuzzer probe (built in ${work});
# otherwise sets ${cxx_var} empty and ${reason_var} to why ("clang++ not found", or that the
# fuzzer runtime is missing).
function (qv_fuzz_find_clang cxx_var reason_var work)
    find_program (QV_FUZZ_CLANGXX clang++)

    if (NOT QV_FUZZ_CLANGXX)
        set (${cxx_var} "" PARENT_SCOPE)
        set (${reason_var} "clang++ not found" PARENT_SCOPE)
        return()
    endif()

    file (MAKE_DIRECTORY "${work}")
    file (WRITE "${work}/probe.cpp" "#include <cstdint>\n#include <cstddef>\nextern \"C\" int LLVMFuzzerTestOneInput (const uint8_t*, size_t) { return 0; }\n")
    execute_process (COMMAND "${QV_FUZZ_CLANGXX}" -fsanitize=fuzzer "${work}/probe.cpp" -o "${work}/probe"
                     RESULT_VARIABLE probe OUTPUT_QUIET ERROR_QUIET)

    if (NOT probe EQUAL 0)
        set (${cxx_var} "" PARENT_SCOPE)
        set (${reason_var} "clang's fuzzer runtime is missing" PARENT_SCOPE)
        return()
    endif()

    set (${cxx_var} "${QV_FUZZ_CLANGXX}" PARENT_SCOPE)
endfunction()

# Writes to ${unit} a source that includes each of the files given (full paths), so that
# they compile as one unit: JUCE's headers, most of a compile's time, are read once instead
# of once a source. The file is written only when its text changes, so that a build that
# depends on it is not run again for nothing.
function (qv_fuzz_write_unit unit)
    set (lines "")
    foreach (source ${ARGN})
        string (APPEND lines "#include \"${source}\"\n")
    endforeach()
    file (CONFIGURE OUTPUT "${unit}" CONTENT "${lines}" @ONLY)
endfunction()

# Whether ${output} exists, was made by the command text ${stamp} (kept beside it in
# ${output}.stamp) and is newer than every file that the make rule in ${depfile} names.
function (qv_fuzz_up_to_date result output stamp depfile)
    set (${result} FALSE PARENT_SCOPE)

    if (NOT EXISTS "${output}" OR NOT EXISTS "${output}.stamp" OR NOT EXISTS "${depfile}")
        return()
    endif()

    file (READ "${output}.stamp" made_by)

    if (NOT made_by STREQUAL stamp)
        return()
    endif()

    file (READ "${depfile}" rule)
    string (REPLACE "\\\n" " " rule "${rule}")
    string (REGEX REPLACE "^[^:]*:" "" rule "${rule}")
    separate_arguments (inputs UNIX_COMMAND "${rule}")

    foreach (input IN LISTS inputs)
        if (NOT EXISTS "${input}" OR "${input}" IS_NEWER_THAN "${output}")
            return()
        endif()
    endforeach()

    set (${result} TRUE PARENT_SCOPE)
endfunction()

# Compiles the sources after ${output} (paths below SOURCE_DIR) with clang ${cxx} and the
# fuzzer and address sanitiser, and links them with JUCE_LIB and LIBS into
# WORK/${output}, unless the fuzzer there is up to date (made by the same commands, newer
# than the files its unit read and the JUCE library). The sources are compiled as one unit
# (a file in WORK that includes them all), which reads JUCE's headers once instead of once
# a source: most of a compile's time. INCLUDES, DEFINES and LIBS are "|"-separated lists,
# as the tests pass them. Stops the script with an error naming ${what} when a step fails.
function (qv_fuzz_build_target cxx output what)
    string (REPLACE "|" ";" includes "${INCLUDES}")
    string (REPLACE "|" ";" defines "${DEFINES}")
    string (REPLACE "|" ";" libs "${LIBS}")
    list (TRANSFORM includes PREPEND "-I")
    list (TRANSFORM defines PREPEND "-D")

    set (unit "${WORK}/${output}_sources.cpp")
    set (sources ${ARGN})
    list (TRANSFORM sources PREPEND "${SOURCE_DIR}/")
    qv_fuzz_write_unit ("${unit}" ${sources})

    set (obj "${WORK}/${output}_sources.o")
    set (fuzzer "${WORK}/${output}")
    set (compile "${cxx}" -std=c++20 -O1 -g -DNDEBUG -w -fsanitize=fuzzer-no-link,address
                 "-I${SOURCE_DIR}" ${includes} ${defines} -MD -MF "${obj}.d" -MT "${obj}" -c "${unit}" -o "${obj}")
    set (link "${cxx}" -fsanitize=fuzzer,address "${obj}" "${JUCE_LIB}" ${libs} -lpthread -ldl -lrt -o "${fuzzer}")
    string (JOIN "\n" stamp ${compile} ${link} "${JUCE_LIB}")
    qv_fuzz_up_to_date (made "${fuzzer}" "${stamp}" "${obj}.d")

    if (made AND NOT "${JUCE_LIB}" IS_NEWER_THAN "${fuzzer}")
        message (STATUS "${fuzzer} is up to date")
        return()
    endif()

    file (REMOVE "${fuzzer}.stamp")
    execute_process (COMMAND ${compile} RESULT_VARIABLE result)
    if (NOT result EQUAL 0)
        message (FATAL_ERROR "compiling the ${what} fuzzer's sources (${ARGN}) failed")
    endif()

    execute_process (COMMAND ${link} RESULT_VARIABLE result)
    if (NOT result EQUAL 0)
        message (FATAL_ERROR "linking the ${what} fuzzer failed")
    endif()

    file (WRITE "${fuzzer}.stamp" "${stamp}")
endfunction()

# Writes the bytes spelled by the hex string (two digits a byte) to path.
function (qv_fuzz_write_hex path hex)
    string (LENGTH "${hex}" len)
    math (EXPR last "${len} - 2")
    set (bytes "")
    foreach (i RANGE 0 ${last} 2)
        string (SUBSTRING "${hex}" ${i} 2 b)
        string (APPEND bytes "\\x${b}")
    endforeach()
    execute_process (COMMAND printf "${bytes}" OUTPUT_FILE "${path}")
endfunction()
