# Runs the float format fuzzer for a bounded time over a freshly written seed corpus:
# a valid file, a truncated header, and a header claiming more frames than it holds.
# The test exists only when clang's fuzzer runtime was found, and the fuzzer is part of
# the normal build then: a missing fuzzer is a failure, not a pass.
include ("${CMAKE_CURRENT_LIST_DIR}/fuzz_common.cmake")

if (NOT EXISTS "${FUZZER}")
    message (FATAL_ERROR "the fuzzer ${FUZZER} was not built")
endif()

file (REMOVE_RECURSE "${CORPUS}")
file (MAKE_DIRECTORY "${CORPUS}")

# "QVLF", offset 512, 44100 Hz, 4 frames, 2 channels, little-endian, zeros to 512.
string (REPEAT "00" 492 pad)
string (REPEAT "0000803f" 8 frames)
qv_fuzz_write_hex ("${CORPUS}/valid" "51564c460002000044ac00000400000002000000${pad}${frames}")
qv_fuzz_write_hex ("${CORPUS}/truncated" "51564c4600020000")
qv_fuzz_write_hex ("${CORPUS}/claims_more" "51564c460002000044ac0000ffffff0001000100${pad}0000803f")

execute_process (COMMAND "${FUZZER}" -max_total_time=20 -runs=200000 -rss_limit_mb=1024 "${CORPUS}"
                 RESULT_VARIABLE result)

if (NOT result EQUAL 0)
    message (FATAL_ERROR "the float format fuzzer found a failure (exit ${result})")
endif()
