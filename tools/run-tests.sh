#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite: a normal build and a build
# with AddressSanitizer and UndefinedBehaviorSanitizer. Pass -L quick to skip the slow cases.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
run() {
    local dir=$1
    shift
    "$top/tools/build.sh" "$dir" -DSTBFLASH_WERROR=ON "$@"
    (cd "$top/$dir" && ctest --output-on-failure -j"$jobs" --timeout 600 ${CTEST_ARGS:-})
}
run build
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run build-asan -DSTBFLASH_SANITIZE=address,undefined -DCMAKE_CXX_COMPILER=clang++
