#!/usr/bin/env bash
# Builds one screenshot program of tests/ui and runs it under Xvfb, saving its PNGs in a folder.
# Usage: tools/screenshots-under-xvfb.sh TARGET OUTPUT_DIR DISPLAY
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
target=$1
out=$2
display=$3

# The screenshot programs are test programs: a tree the demo built without tests gets them.
"$top/tools/build.sh" "$build" -DSTBFLASH_BUILD_TESTS=ON -- "$target" >/dev/null

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
done

mkdir -p "$out"
# The pictured jobs keep their records in the build tree, not among the real ones.
DISPLAY=$display QT_QPA_PLATFORM=xcb STBFLASH_RECORDS="$build/tests/job-records.sqlite" \
    "$build/tests/ui/$target" "$out"
echo "screenshots in $out"
