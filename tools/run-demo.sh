#!/usr/bin/env bash
# Installs what is missing, builds, and runs the demo: a simulated receiver is upgraded with a
# newer image and dumped back, and the dump is compared with what the flash must now hold.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
"$top/tools/build.sh" build
"$top/tools/demo.sh" "$top/build"
