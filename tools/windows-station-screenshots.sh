#!/usr/bin/env bash
# Runs stbflash-station.exe's window under Wine on Xvfb against simulated receivers and saves a
# PNG of each of its states: three bays idle, running with one receiver done and one failed, and
# stopped. The Windows window draws its own frame inside a virtual desktop of Wine's.
# Usage: tools/windows-station-screenshots.sh [OUTPUT_DIR] (default: build/windows-station-screenshots)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
windows=${WINDOWS_BUILD_DIR:-$top/build-windows}
out=${1:-$build/windows-station-screenshots}
case $out in
    /*) ;;
    *) out=$PWD/$out ;;
esac

[ -f "$windows/build.ninja" ] || "$top/tools/build-windows.sh"
cmake --build "$windows" --target station_window_driver >/dev/null
"$top/tools/build.sh" "$build" -DSTBFLASH_BUILD_TESTS=ON -DSTBFLASH_WINDOWS_DIR="$windows" -- \
    wine_station_screenshots >/dev/null

work=$(mktemp -d)
prefix=$work/prefix
trap '"$top/tests/windows/wine_prefix.sh" remove "$prefix" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
"$top/tests/windows/wine_prefix.sh" create "$prefix" 40 42 >/dev/null
# A virtual desktop: the window's title bar and frame are drawn as on Windows, no window manager
# needed.
WINEPREFIX=$prefix WINEDEBUG=-all DISPLAY=:$(cat "$prefix/display") \
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Station /f >/dev/null 2>&1
WINEPREFIX=$prefix WINEDEBUG=-all DISPLAY=:$(cat "$prefix/display") \
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Station /d 1100x760 /f >/dev/null 2>&1

mkdir -p "$out"
STBFLASH_WINE_PREFIX=$prefix "$build/tests/windows/wine_station_screenshots" "$out"
echo "screenshots in $out"
