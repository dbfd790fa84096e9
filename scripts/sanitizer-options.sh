# shellcheck shell=bash
# The run-time options of the sanitizer build's programs; sourced by test.sh, and by hand
# before running a program of build-sanitize.
# The first report of either sanitizer ends the program with an error, so that the test
# fails. LeakSanitizer is off: JUCE's singletons and the application's shutdown leave
# objects for the process's end on purpose.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0:strict_string_checks=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$here/sanitizers/ubsan.supp"
