#!/usr/bin/env bash
# The test command of CI (tools/run-tests.sh, at its parallelism) beside a CPU load of every
# core, as on a production PC or a developer's machine that is busy with other work, RUNS times
# in a row (default 1). After each run, no process started from this checkout may be left: one
# that is still there after a grace time is named, killed, and fails the run.
# STRESS_WORKERS sets the busy processes (default: one per core); FUZZ_SECONDS defaults to 0
# here, since the fuzz targets measure nothing about timing.
# Usage: tools/run-loaded-tests.sh [RUNS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-1}
workers=${STRESS_WORKERS:-$(nproc)}
"$top/tools/setup.sh"

# Processes whose program, working folder or command line lies in this checkout, other than
# this script and its own children that are still meant to run.
ours() {
    local pid
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
        [ "$pid" = $$ ] || [ "$pid" = "${stress_pid:-}" ] && continue
        local exe cwd cmd
        exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
        cwd=$(readlink "/proc/$pid/cwd" 2>/dev/null) || true
        cmd=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null) || true
        case "$exe $cwd $cmd" in
            *"$top/build"*) echo "$pid" ;;
        esac
    done
}

stress_pid=
stop_load() {
    if [ -n "$stress_pid" ]; then
        kill "$stress_pid" 2>/dev/null || true
        wait "$stress_pid" 2>/dev/null || true
        stress_pid=
    fi
}
trap stop_load EXIT

failed=0
for run in $(seq 1 "$runs"); do
    printf '\n##### loaded run %d of %d: %d busy processes beside the suite\n' "$run" "$runs" "$workers"
    stress-ng --cpu "$workers" --cpu-method int64 --quiet &
    stress_pid=$!
    started=$SECONDS
    result=passed
    FUZZ_SECONDS=${FUZZ_SECONDS:-0} "$top/tools/run-tests.sh" || result=failed
    stop_load
    # A program's own end (a wineserver's linger, a simulator told to stop) gets its time.
    deadline=$((SECONDS + 30))
    left=$(ours)
    while [ -n "$left" ] && [ $SECONDS -lt $deadline ]; do
        sleep 1
        left=$(ours)
    done
    if [ -n "$left" ]; then
        echo "left behind by the suite:"
        for pid in $left; do
            echo "  $pid: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
            kill -KILL "$pid" 2>/dev/null || true
        done
        result="failed (processes left behind)"
    fi
    printf '##### loaded run %d: %s in %d min %02d s\n' "$run" "$result" \
        $(((SECONDS - started) / 60)) $(((SECONDS - started) % 60))
    [ "$result" = passed ] || failed=1
done
exit $failed
