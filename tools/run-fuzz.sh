#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer) and runs
# each on its seed corpus for SECONDS (default 60), as many at a time as there are cores. New
# inputs go to build-fuzz/fuzz-work/<target>, never into the repository; a crash, a leak or a
# broken property leaves its input in build-fuzz/fuzz-crashes/ and makes the script fail.
#
#   tools/run-fuzz.sh          # the short run CI does: about a minute per target
#   tools/run-fuzz.sh 1800     # the longer run: half an hour per target
#   FUZZ_TARGETS="packet_frame_fuzzer" tools/run-fuzz.sh 600   # one target
#
# Reproduce a crash with: build-fuzz/fuzz/<target> build-fuzz/fuzz-crashes/<target>-crash-...
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=$top/build-fuzz
work=$build/fuzz-work
crashes=$build/fuzz-crashes
targets=${FUZZ_TARGETS:-"image_chain_fuzzer packet_frame_fuzzer stb_info_fuzzer echo_replies_fuzzer layout_json_fuzzer"}

# Longest input per target: a shrunk image with room to grow, one frame stream, one report.
declare -A max_len=(
    [image_chain_fuzzer]=131072
    [packet_frame_fuzzer]=8192
    [stb_info_fuzzer]=4096
    [echo_replies_fuzzer]=4096
    [layout_json_fuzzer]=4096
)

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DSTBFLASH_BUILD_UI=OFF -DSTBFLASH_BUILD_FUZZ=ON \
    -DSTBFLASH_SANITIZE=address,undefined >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" -j"$(nproc)" --target $targets
mkdir -p "$work" "$crashes"

run_one() {
    local target=$1
    mkdir -p "$work/$target"
    local rc=0
    "$build/fuzz/$target" "$work/$target" "$top/fuzz/corpus/$target" \
        -max_total_time="$seconds" -max_len="${max_len[$target]:-4096}" -rss_limit_mb=2048 \
        -timeout=10 -print_final_stats=1 -artifact_prefix="$crashes/$target-" \
        >"$work/$target.log" 2>&1 || rc=$?
    echo "$rc" >"$work/$target.rc"
}

for target in $targets; do
    while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do
        wait -n || true
    done
    run_one "$target" &
done
wait

failed=0
printf '%-22s %12s %10s %8s  %s\n' target executions exec/s corpus result
for target in $targets; do
    result=ok
    if [ "$(cat "$work/$target.rc")" != 0 ]; then
        result=FAILED
        failed=1
    fi
    log=$work/$target.log
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    corpus=$(find "$work/$target" -type f | wc -l)
    printf '%-22s %12s %10s %8s  %s\n' "$target" "${runs:-?}" "${speed:-?}" "$corpus" "$result"
    if [ "$result" != ok ]; then
        grep -E 'ERROR|property broken|SUMMARY|Test unit written' "$log" | head -20 || true
    fi
done
exit $failed
