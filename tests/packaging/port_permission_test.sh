#!/usr/bin/env bash
# A user outside a serial device's group runs `stbflash dump` on it: the failure must name the
# group and the command that adds the user to it. The device is a simulated receiver's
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
chgrp dialout "$device"
chmod 0660 "$device"

# A copy nobody may run: the build tree may lie where only root can look (a checkout under /root).
install -m 0755 "$stbflash" "$theirs/stbflash"
set +e
setpriv --reuid=nobody --regid=nogroup --clear-groups \
    "$theirs/stbflash" dump --port "$device" "$theirs/flash.bin" >"$work/out.txt" 2>&1
code=$?
set -e
cat "$work/out.txt"
failed=0
[ "$code" -eq 1 ] || { echo "exit code $code, expected 1"; failed=1; }
for expected in "permission denied on $device" "group 'dialout'" \
    'sudo usermod -aG dialout $USER' "log in again"; do
    grep -Fq -- "$expected" "$work/out.txt" || { echo "missing: $expected"; failed=1; }
done
exit $failed
