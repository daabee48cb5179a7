#!/usr/bin/env bash
# Runs the Windows wizard under Wine on a virtual display against simulated receivers and saves
# a PNG of each state: the setup page, the image accepted, an upgrade running, the burn done, a
# failure (Next with no port chosen: its box, then the failed transfer) and a finished dump. Each run has a receiver of its own, behind COM20 of a
# throwaway prefix; tests/windows/wizard_driver.exe works the windows and takes the pictures.
# Usage: tools/wizard-screenshots-windows.sh [OUTPUT_DIR] (default:
# build-windows/wizard-screenshots). Builds what is missing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
windows=$top/build-windows
out=${1:-$windows/wizard-screenshots}

[ -x "$windows/ui/win32/stbflash-wizard.exe" ] && [ -x "$windows/tests/windows/wizard_driver.exe" ] ||
    "$top/tools/build-windows.sh" >/dev/null
"$top/tools/build.sh" "$build" -- stbsim stbflash >/dev/null

work=$(mktemp -d)
prefix=$work/prefix
sim=
cleanup() {
    [ -n "$sim" ] && kill "$sim" 2>/dev/null || true
    "$top/tests/windows/wine_prefix.sh" remove "$prefix" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
"$top/tests/windows/wine_prefix.sh" create "$prefix" 20 20 >/dev/null
export WINEPREFIX=$prefix WINEDEBUG=-all DISPLAY=:$(cat "$prefix/display")
"$build/cli/stbflash" pack "$top/examples/newer.json" "$work/newer.abs" >/dev/null
mkdir -p "$out"
win() { echo "Z:${1//\//\\}"; }

# One run: a new receiver with the given simulator options, then the driver's steps.
run() {
    local steps=$1
    shift
    rm -f "$work/receiver"
    "$build/sim/stbsim" --link "$work/receiver" "$@" >"$work/sim.log" 2>&1 &
    sim=$!
    for _ in $(seq 100); do
        [ -e "$work/receiver" ] && break
        sleep 0.1
    done
    ln -sfn "$work/receiver" "$prefix/ports/com20"
    printf '%s\n' "$steps" >"$work/steps.txt"
    # A desktop of Wine's own, so that the windows have their title bars in the pictures.
    # The desktop's exit code is not the driver's: its output tells.
    wine explorer /desktop=stbflash,800x560 "$windows/tests/windows/wizard_driver.exe" \
        "$windows/ui/win32/stbflash-wizard.exe" "$(win "$work/steps.txt")" >"$work/driver.log" || true
    if grep -q "^FAIL" "$work/driver.log"; then
        cat "$work/driver.log" >&2
        exit 1
    fi
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
    sim=
}

image=$(win "$work/newer.abs")
choose="page 0
click 1001
file $image
path 1000 $image
select 1003 allcode
select 1004 COM20"

run "page 0
shot $(win "$out/01-setup-opening.png")
$choose
shot $(win "$out/02-setup-image-chosen.png")
press next
page 2
shown 1020
shown 1062
shot $(win "$out/04-burn-success.png")
press finish
ended" --burn-rate 0

run "$choose
press next
page 1
shown 1012
not 1013 0%
shot $(win "$out/03-transfer-downloading.png")
press cancel
ended" --pace 115200

run "page 0
click 1001
file $image
path 1000 $image
select 1003 allcode
press next
page 1
box-shown
shot $(win "$out/05-box-no-port.png")
box ok
enabled 12323
shown 1064
shot $(win "$out/06-transfer-failed.png")
press cancel
ended"

run "page 0
click 1040
click 1001
file $(win "$work/dump.abs")
path 1000 $(win "$work/dump.abs")
select 1004 COM20
press next
page 1
shown 1011
enabled 12325
shown 1064
shot $(win "$out/07-dump-finished.png")
press finish
ended"

# After a good burn the next job finds the rebooted box deaf to the handshake, and waits.
run "$choose
press next
page 2
shown 1062
press next
page 1
shown 1064
shot $(win "$out/08-transfer-waiting-for-the-receiver.png")
press cancel
ended" --burn-rate 0 --next-box 60000

echo "screenshots in $out"
