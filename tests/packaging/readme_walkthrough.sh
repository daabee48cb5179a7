#!/usr/bin/env bash
# Runs the README's walk-through (the first sh block under "## What the demo does, by hand")
# as written, with the programs found on PATH, in a fresh folder that holds EXAMPLES as
# examples/. Only the simulator's link moves from /tmp/receiver into that folder, so that runs
# side by side do not meet. Fails when a command fails or the flash read back is not 2 MiB.
# Usage: readme_walkthrough.sh README EXAMPLES
set -euo pipefail
readme=${1:?usage: readme_walkthrough.sh README EXAMPLES}
examples=$(cd "${2:?usage: readme_walkthrough.sh README EXAMPLES}" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/stbflash-walkthrough.XXXXXX")
trap 'rm -rf "$work"' EXIT
# A simulator registry of the run's own (see tests/support/private_registry.h).
mkdir -m 0700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
awk '/^## What the demo does, by hand/ { under = 1; next }
     under && /^```sh$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside { print }' "$readme" | sed "s|/tmp/receiver|$work/receiver|g" >"$work/walkthrough.sh"
[ -s "$work/walkthrough.sh" ] || { echo "no walk-through found in $readme" >&2; exit 1; }
# A failed command must not leave the simulator running.
sed -i "1i trap 'kill \$(jobs -p) 2>/dev/null || true' EXIT" "$work/walkthrough.sh"
ln -s "$examples" "$work/examples"
echo "== the walk-through, from $work"
sed 1d "$work/walkthrough.sh"
(cd "$work" && bash -euo pipefail walkthrough.sh)
for dump in factory.bin after.bin; do
    size=$(stat -c %s "$work/$dump")
    [ "$size" -eq $((2 * 1024 * 1024)) ] || { echo "$dump holds $size bytes" >&2; exit 1; }
done
cmp -s "$work/factory.bin" "$work/after.bin" && { echo "the upgrade changed nothing" >&2; exit 1; }
echo "walk-through: every command ran"
