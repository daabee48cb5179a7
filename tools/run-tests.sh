#!/usr/bin/env bash
# Installs what is missing, checks the sources' format, then builds and runs the whole test suite:
# - the Windows programs with MinGW-w64 (warnings are errors);
# - every program with GCC (warnings are errors), without the tests;
# - a clang build with AddressSanitizer and UndefinedBehaviorSanitizer that runs every case, the
#   Windows programs under Wine among them (label windows);
# - the threaded cases (label threads) under ThreadSanitizer;
# - a short run of every fuzz target on its corpus.
# Every build goes through ccache when it is installed. CTEST_ARGS adds ctest options to the
# sanitizer suite (for example CTEST_ARGS="-R Station" for a quick loop); FUZZ_SECONDS sets the
# fuzz run per target (0 skips it).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
export QT_QPA_PLATFORM=offscreen
# Tests wait on lines and timers more than on the processor: run more of them than cores.
jobs=$(($(nproc) * 2))
suite() {
    local dir=$1
    shift
    (cd "$top/$dir" && ctest --output-on-failure -j"$jobs" --timeout 900 "$@")
}
# Each section says when it starts, so a slow run shows where its time went.
section() { printf '\n=== %s (at %d min %02d s)\n' "$*" $((SECONDS / 60)) $((SECONDS % 60)); }

section "Format"
# Every source but the build trees' own (which hold generated files).
(cd "$top" && find . -path ./.git -prune -o -path './build*' -prune -o \
    \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run --Werror)

section "Windows build with MinGW-w64"
"$top/tools/build-windows.sh"

section "GCC build of every program"
# The tests are compiled and run by the sanitizer build; this one holds the programs to GCC's
# warnings. No debug information: it doubles the compile time.
"$top/tools/build.sh" build-gcc -DSTBFLASH_WERROR=ON -DSTBFLASH_BUILD_TESTS=OFF \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG"

section "clang build with AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
# Line tables instead of full debug information, and -O1: a quarter less compile time, and
# reports still name every file and line.
sanitizer_flags="-O1 -gline-tables-only -DNDEBUG"
"$top/tools/build.sh" build-asan -DSTBFLASH_WERROR=ON -DSTBFLASH_SANITIZE=address,undefined \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$sanitizer_flags" \
    -DSTBFLASH_WINDOWS_DIR="$top/build-windows"

section "ThreadSanitizer build of the threaded tests"
"$top/tools/build.sh" build-tsan -DSTBFLASH_WERROR=ON -DSTBFLASH_SANITIZE=thread \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$sanitizer_flags" \
    -- job_tests wizard_tests wizard_cancel_probe station_tests station_window_tests \
    line_counts_tests record_copy_tests

section "Every case with AddressSanitizer and UndefinedBehaviorSanitizer"
# The cases labelled slow mostly wait out the protocol's long time-outs: they run beside the
# rest, not after it. The soaks (label soak) take minutes and are run on their own.
slow_log=$top/build-asan/slow-cases.log
# shellcheck disable=SC2086
suite build-asan -L slow -LE 'windows|soak' ${CTEST_ARGS:-} >"$slow_log" 2>&1 &
slow_pid=$!
rest=0
# shellcheck disable=SC2086
suite build-asan -LE 'slow|windows|soak|timing' ${CTEST_ARGS:-} || rest=$?
slow=0
wait "$slow_pid" || slow=$?
echo "--- the cases labelled slow:"
cat "$slow_log"
if [ "$rest" -ne 0 ] || [ "$slow" -ne 0 ]; then
    exit 1
fi
# The cases that measure the line's own pace run alone, once nothing else runs beside them.
suite build-asan -L timing -LE 'slow|windows|soak' ${CTEST_ARGS:-}

section "The Windows programs under Wine"
# After the rest: Wine's start-up and its server are the slowest to answer on a crowded host,
# and the echo protocol waits 100 ms for some replies. A few at a time: every Wine program
# starts heavily, and many at once starve each other's lines.
# shellcheck disable=SC2086
suite build-asan -L windows -j4 ${CTEST_ARGS:-}

section "ThreadSanitizer: the job, wizard and station tests"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$top/tools/tsan.supp"
suite build-tsan -L threads

if [ "${FUZZ_SECONDS:-20}" != 0 ]; then
    section "Fuzz targets"
    "$top/tools/run-fuzz.sh" "${FUZZ_SECONDS:-20}"
fi

section "All passed"
