#!/usr/bin/env bash
# The whole program against a simulated receiver: dump its factory flash, build a newer image
# from examples/newer.json with `stbflash pack`, upgrade the receiver with it ("allcode"), dump
# it back, and check that the flash now holds the factory boot loader followed by the new
# image's chunks, byte for byte.
# Usage: tools/demo.sh BUILD_DIR
set -euo pipefail

build=$(cd "${1:?usage: tools/demo.sh BUILD_DIR}" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
stbflash=$build/cli/stbflash
stbsim=$build/sim/stbsim
for program in "$stbflash" "$stbsim"; do
    [ -x "$program" ] || { echo "demo: $program is missing; build first" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/stbflash-demo.XXXXXX")
sim_pid=
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
started=$(date +%s%N)
step() { printf '\n== %s\n' "$*"; }

# Where the simulator's factory chunks lie, and so where examples/newer.json puts its chunks.
CODE_START=$((0x10000))      # behind the boot loader: "allcode" rewrites from here
USERDATA_AT=$((0x1A0000))    # the last chunk
USERDATA_SIZE=$((0x800))     # its data; a header is 128 bytes
CODE_END=$((USERDATA_AT + 128 + USERDATA_SIZE))

step "1. A simulated receiver (packet protocol) with its factory flash"
receiver=$work/receiver
"$stbsim" --protocol packet --link "$receiver" >"$work/stbsim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 50); do [ -e "$receiver" ] && break; sleep 0.1; done
[ -e "$receiver" ] || { cat "$work/stbsim.log" >&2; echo "demo: stbsim did not start" >&2; exit 1; }
echo "receiver on $receiver -> $(readlink "$receiver")"

step "2. stbflash dump: the factory flash"
"$stbflash" dump --port "$receiver" "$work/factory.bin"

step "3. stbflash pack: a newer image in the receiver's layout"
"$stbflash" pack "$top/examples/newer.json" "$work/newer.abs"
"$stbflash" info "$work/newer.abs"

step "4. stbflash upgrade: allcode"
"$stbflash" upgrade --port "$receiver" --type allcode "$work/newer.abs"

step "5. stbflash dump: the flash after the upgrade"
"$stbflash" dump --port "$receiver" "$work/after.bin"

step "6. Compare with the expected flash"
# The factory boot loader, then the image from the code area's start to the last chunk's end,
# then whatever the factory flash held behind it.
piece() {  # FILE FROM TO: the bytes [FROM, TO) of FILE
    dd if="$1" bs=65536 iflag=skip_bytes,count_bytes skip="$2" count=$(($3 - $2)) status=none
}
flash_size=$(stat -c %s "$work/factory.bin")
{
    piece "$work/factory.bin" 0 "$CODE_START"
    piece "$work/newer.abs" "$CODE_START" "$CODE_END"
    piece "$work/factory.bin" "$CODE_END" "$flash_size"
} >"$work/expected.bin"
elapsed=$(( ($(date +%s%N) - started) / 1000000 ))
if cmp "$work/after.bin" "$work/expected.bin"; then
    echo "PASS: the receiver's flash equals the expected flash, all $(stat -c %s "$work/after.bin") bytes ($((elapsed / 1000)).$(printf '%03d' $((elapsed % 1000))) s)"
else
    echo "FAIL: the receiver's flash differs from the expected flash" >&2
    exit 1
fi
