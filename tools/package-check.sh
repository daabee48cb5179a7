#!/usr/bin/env bash
# Installs build-package/stbflash_*.deb (tools/package.sh) on a fresh Debian 12 and tries it as a
# new user would: `stbflash --version`, `man stbflash`, `stbsim --help`, the desktop entry, the
# wizard on the offscreen platform, the completion, and the README's walk-through with the
# installed programs. The pristine root is made once with debootstrap from Debian's mirror and
# kept in ROOT (default build-package/debian12-root); every run works on a fresh copy of it.
# Needs root and the network. Usage: tools/package-check.sh [ROOT]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
pristine=${1:-$top/build-package/debian12-root}
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
[ "$(id -u)" -eq 0 ] || { echo "package-check: needs root (debootstrap, chroot)" >&2; exit 1; }
debs=("$top"/build-package/stbflash_*_amd64.deb)
[ -f "${debs[0]}" ] || { echo "package-check: no package; run tools/package.sh first" >&2; exit 1; }
[ ${#debs[@]} -eq 1 ] || { echo "package-check: more than one package in build-package" >&2; exit 1; }
command -v debootstrap >/dev/null || "$top/tools/setup.sh"

if [ ! -x "$pristine/usr/bin/apt-get" ]; then
    echo "== debootstrap bookworm into $pristine"
    rm -rf "$pristine"
    debootstrap --variant=minbase bookworm "$pristine" "$mirror" >"$pristine.log" 2>&1 ||
        { tail "$pristine.log" >&2; exit 1; }
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/stbflash-package-check.XXXXXX")
mounted=()
cleanup() {
    local busy=0
    for ((k = ${#mounted[@]} - 1; k >= 0; k--)); do umount "${mounted[k]}" || busy=1; done
    # Never delete through a mount that is still there: it is the host's /dev or /proc.
    if [ $busy -eq 0 ]; then
        rm -rf --one-file-system "$root"
    else
        echo "package-check: $root is still mounted in part; left in place" >&2
    fi
}
trap cleanup EXIT
cp -a "$pristine/." "$root/"
# /dev (with its pseudo-terminals, for the simulated receiver) and /proc come from the host.
for fs in dev dev/pts proc; do
    mount --bind "/$fs" "$root/$fs"
    mounted+=("$root/$fs")
done
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/check/examples-readme"
cp "${debs[0]}" "$root/check/"
cp "$top/README.md" "$top/tests/packaging/readme_walkthrough.sh" "$root/check/"

# As a technician would: apt fetches the dependencies; man-db, bash-completion and the desktop
# validator are what a desktop has installed anyway.
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    TERM=dumb DEBIAN_FRONTEND=noninteractive bash -euo pipefail -c '
    step() { printf "\n== %s\n" "$*"; }
    step "apt install ./$(basename /check/stbflash_*.deb)"
    apt-get update -qq
    apt-get install -y -qq man-db bash-completion desktop-file-utils >/dev/null
    cd /check && apt-get install -y -qq ./stbflash_*.deb >/dev/null
    step "stbflash --version"
    stbflash --version
    step "man stbflash"
    man -P cat stbflash | head -12
    step "stbsim --help"
    stbsim --help | head -3
    step "the desktop entry"
    entry=/usr/share/applications/org.stbflash.wizard.desktop
    desktop-file-validate "$entry"
    grep -E "^(Name|Exec|Icon)=" "$entry"
    command -v "$(sed -n "s/^Exec=\([^ ]*\).*/\1/p" "$entry")"
    ls /usr/share/icons/hicolor/*/apps/stbflash.*
    step "the wizard starts (offscreen, ended after 3 s)"
    stbflash-wizard --version
    code=0
    mkdir -p -m 700 /tmp/runtime
    QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp/runtime timeout 3 stbflash-wizard || code=$?
    [ "$code" -eq 124 ] || { echo "the wizard ended with $code" >&2; exit 1; }
    echo "still running after 3 s"
    step "bash completion of \"stbflash up\""
    bash -c "source /usr/share/bash-completion/bash_completion
        source /usr/share/bash-completion/completions/stbflash
        COMP_WORDS=(stbflash up); COMP_CWORD=1; COMP_LINE=\"stbflash up\"; COMP_POINT=11
        _stbflash; echo \"\${COMPREPLY[*]}\"" | grep -x upgrade
    step "the README walk-through with the installed programs"
    ./readme_walkthrough.sh README.md /usr/share/doc/stbflash/examples | grep -v "%$"
'
echo
echo "package-check: $(basename "${debs[0]}") installs and works on a fresh Debian 12"
