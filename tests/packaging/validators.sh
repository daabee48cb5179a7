#!/usr/bin/env bash
# Runs a desktop validator on each file and fails on anything it reports, hints and warnings
# included: a warning today is a file that some desktop shows wrongly.
# Usage: validators.sh desktop|metainfo|manual FILE...
set -uo pipefail
kind=${1:?usage: validators.sh desktop|metainfo|manual FILE...}
shift
[ $# -gt 0 ] || { echo "no files to validate" >&2; exit 1; }
failed=0
for file in "$@"; do
    case $kind in
    desktop) report=$(desktop-file-validate "$file" 2>&1) ;;
    metainfo) report=$(appstreamcli validate --no-net --pedantic "$file" 2>&1 | grep -v '^✔') ;;
    # As Debian's package checks render a page: every troff and man warning is reported.
    manual) report=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l -Tutf8 -Z "$file" 2>&1 >/dev/null) ;;
    *) echo "unknown kind $kind" >&2; exit 2 ;;
    esac
    if [ -n "$report" ]; then
        printf '%s:\n%s\n' "$file" "$report"
        failed=1
    fi
done
exit $failed
