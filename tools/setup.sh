#!/usr/bin/env bash
# Installs the Debian packages of a list that are missing: tools/debian-packages.txt, or the list
# given. With --programs, only the list's [programs] section: what building and running the
# programs needs, without the tests' tools. Needs root or sudo.
# Usage: tools/setup.sh [--programs] [LIST]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
section=
if [ "${1:-}" = --programs ]; then
    section=programs
    shift
fi
list=${1:-$here/debian-packages.txt}
# Every line but comments and blank ones; a "[name]" line starts a section, and a list without
# sections is one section of programs.
mapfile -t wanted < <(awk -v only="$section" '
    /^[[:space:]]*(#|$)/ { next }
    /^\[.*\]$/ { current = substr($0, 2, length($0) - 2); next }
    only == "" || current == "" || current == only { print $1 }' "$list")
missing=()
for pkg in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
