#!/usr/bin/env bash
# A user outside a serial device's group runs `stbflash dump` on it: the failure must name the
# group and the command that adds the user to it; where the group may not read and write the
# device, or is root's, no group is named, only that its owner alone may open it and how a udev
# rule gives it to dialout. The device is a simulated receiver's
# pseudo-terminal, given to the group dialout as Debian's serial devices are, and the user is
# nobody, who is given the device itself (the simulator's link lies where only root may look).
# Needs root to hand the device over and to become nobody; skipped (77) otherwise.
# Usage: port_permission_test.sh STBFLASH STBSIM
set -euo pipefail
stbflash=${1:?usage: port_permission_test.sh STBFLASH STBSIM}
stbsim=${2:?usage: port_permission_test.sh STBFLASH STBSIM}
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null || ! getent group dialout >/dev/null; then
    echo "skipped: needs root, setpriv and the group dialout"
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/stbflash-permission.XXXXXX")
# nobody's own folder for the dump it will never write, where nobody can reach it.
theirs=$(mktemp -d /var/tmp/stbflash-permission.XXXXXX)
chown nobody "$theirs"
sim_pid=
trap '[ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; rm -rf "$work" "$theirs"' EXIT
mkdir -m 0700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime  # the simulator registers here, not in the user's folder
"$stbsim" --link "$work/receiver" >"$work/stbsim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 50); do [ -e "$work/receiver" ] && break; sleep 0.1; done
device=$(readlink "$work/receiver")

# A copy nobody may run: the build tree may lie where only root can look (a checkout under /root).
install -m 0755 "$stbflash" "$theirs/stbflash"
failed=0
# Each case: the device's group and mode, then the texts the failure must hold and must not.
check() {
    local owners=$1 mode=$2 wanted=$3 unwanted=$4
    chown "$owners" "$device"
    chmod "$mode" "$device"
    set +e
    setpriv --reuid=nobody --regid=nogroup --clear-groups \
        "$theirs/stbflash" dump --port "$device" "$theirs/flash.bin" >"$work/out.txt" 2>&1
    local code=$?
    set -e
    echo "--- $owners $mode"
    cat "$work/out.txt"
    [ "$code" -eq 1 ] || { echo "exit code $code, expected 1"; failed=1; }
    local expected
    while IFS= read -r expected; do
        [ -z "$expected" ] && continue
        grep -Fq -- "$expected" "$work/out.txt" || { echo "missing: $expected"; failed=1; }
    done <<<"$wanted"
    while IFS= read -r expected; do
        [ -z "$expected" ] && continue
        ! grep -Fq -- "$expected" "$work/out.txt" || { echo "unwanted: $expected"; failed=1; }
    done <<<"$unwanted"
}
udev="only its owner (root) may open it
a udev rule gives it to the group 'dialout'
KERNEL==\"$(basename "$device")\", GROUP=\"dialout\", MODE=\"0660\"
sudo usermod -aG dialout \$USER"
check root:dialout 0660 "permission denied on $device
group 'dialout'
sudo usermod -aG dialout \$USER
log in again" "only its owner"
check root:root 0600 "$udev" "group 'root'"
check root:root 0660 "$udev" "group 'root'"
check root:dialout 0600 "$udev" "add your user to the group"
exit $failed
