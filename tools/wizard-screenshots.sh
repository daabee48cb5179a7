#!/usr/bin/env bash
# Runs the wizard under Xvfb against simulated receivers and saves a PNG of each page state.
# Usage: tools/wizard-screenshots.sh [OUTPUT_DIR] (default: build/wizard-screenshots)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
exec "$top/tools/screenshots-under-xvfb.sh" wizard_screenshots "${1:-$build/wizard-screenshots}" \
    "${SCREENSHOT_DISPLAY:-:91}"
