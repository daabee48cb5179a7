#!/usr/bin/env bash
# Runs the wizard under Xvfb against simulated receivers and saves a PNG of each page state.
# Usage: tools/wizard-screenshots.sh [OUTPUT_DIR] (default: build/wizard-screenshots)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
out=${1:-$build/wizard-screenshots}
display=${SCREENSHOT_DISPLAY:-:91}

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target wizard_screenshots >/dev/null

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
    "$build/tests/ui/wizard_screenshots" "$out"
echo "screenshots in $out"
