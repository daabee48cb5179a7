#!/usr/bin/env bash
# Runs the station window under Xvfb against simulated receivers and saves a PNG of each of its
# states: the choice made, bays transferring beside an empty one, results done and failed, and
# the read-back ticked with a receiver failed on a bad flash cell.
# Usage: tools/station-screenshots.sh [OUTPUT_DIR] (default: build/station-screenshots)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
exec "$top/tools/screenshots-under-xvfb.sh" station_screenshots "${1:-$build/station-screenshots}" \
    "${SCREENSHOT_DISPLAY:-:92}"
