#!/usr/bin/env bash
# Installs what the programs need, builds the programs (not the tests), and runs the demo: a
# simulated receiver is upgraded with a newer image and dumped back, and the dump is compared
# with what the flash must now hold.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh" --programs
"$top/tools/build.sh" build -DSTBFLASH_BUILD_TESTS=OFF
"$top/tools/demo.sh" "$top/build"
