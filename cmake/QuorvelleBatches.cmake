# Our sources are compiled in batches of a few files each (CMake's unity builds): a batch
# loads the precompiled header once and compiles the inline functions its files share
# once, which makes a build from nothing several times cheaper than one file at a time.
# Files whose file-local names clash with another file's, or that need headers the
# precompiled header cannot give, are compiled alone: they are listed in
# cmake/unbatched-sources.txt (paths from the top of the source tree). A new file that
# fails to compile only inside a batch ("redefinition of ..." in an unnamed namespace)
# gets a more particular name for its helper, or a line in that list.
option (QUORVELLE_BATCH_SOURCES "Compile our sources in batches (unity builds)" ON)
# A batch of sixteen of the engine's or the application's files costs a tenth less than the
# two batches of eight that hold the same files (engine 17.4 and 18.3 CPU-seconds against
# 19.9 and 21.7, application 17.0 against 18.9): the JUCE and engine templates that both
# halves instantiate are compiled and optimised once.
set (QUORVELLE_BATCH_SIZE 16 CACHE STRING "Source files per batch")
# Every compile against the tests' precompiled header spends about 3 CPU-seconds before its
# first line (GCC instantiates the templates that the header's inline functions use at the
# end of each unit, not in the header), and a batch compiles the inline functions its files
# share once: a test batch of sixteen costs a quarter (engine tests) or an eighth
# (application tests) less than the two batches of eight that hold the same files.
set (QUORVELLE_TEST_BATCH_SIZE 16 CACHE STRING "Source files per batch of the test programs")

file (STRINGS "${CMAKE_CURRENT_LIST_DIR}/unbatched-sources.txt" QUORVELLE_UNBATCHED_SOURCES
      REGEX "^[^#]")
set_property (DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
              "${CMAKE_CURRENT_LIST_DIR}/unbatched-sources.txt")

function (quorvelle_compile_in_batches target)
    if (NOT QUORVELLE_BATCH_SOURCES)
        return()
    endif()

    set_target_properties (${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUORVELLE_BATCH_SIZE})
    get_target_property (sources ${target} SOURCES)
    get_target_property (folder ${target} SOURCE_DIR)

    foreach (source IN LISTS sources)
        cmake_path (ABSOLUTE_PATH source BASE_DIRECTORY "${folder}" OUTPUT_VARIABLE absolute)
        cmake_path (RELATIVE_PATH absolute BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE relative)

        if (relative IN_LIST QUORVELLE_UNBATCHED_SOURCES)
            set_source_files_properties (${source} TARGET_DIRECTORY ${target}
                                         PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
    endforeach()
endfunction()
