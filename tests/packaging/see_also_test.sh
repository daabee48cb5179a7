#!/usr/bin/env bash
# Every manual page's SEE ALSO names every other page of the package, so that a reader of one
# finds the rest. Usage: see_also_test.sh PAGE...
set -euo pipefail
[ $# -gt 1 ] || { echo "usage: see_also_test.sh PAGE..." >&2; exit 2; }
failed=0
for page in "$@"; do
    # The names after .SH SEE ALSO, as ".BR name (1)" lines give them, with troff's \- undone.
    named=$(awk '/^\.SH/ { on = ($0 ~ /SEE ALSO/); next } on && /^\.BR/ { print $2 }' "$page" |
        sed 's/\\-/-/g')
    for other in "$@"; do
        name=$(basename "$other" .1)
        [ "$other" = "$page" ] && continue
        if ! grep -qx "$name" <<<"$named"; then
            echo "$(basename "$page"): SEE ALSO lacks $name(1)"
            failed=1
        fi
    done
done
exit $failed
