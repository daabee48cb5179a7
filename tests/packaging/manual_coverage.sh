#!/usr/bin/env bash
# Fails when stbflash's manual page misses a subcommand or an option that `stbflash --help`
# lists, so that a new command cannot ship undocumented.
# Usage: manual_coverage.sh STBFLASH PAGE
set -euo pipefail
stbflash=${1:?usage: manual_coverage.sh STBFLASH PAGE}
page=${2:?usage: manual_coverage.sh STBFLASH PAGE}
# The page as a reader sees it, without troff's escapes.
text=$(MANWIDTH=200 man -l -Tutf8 "$page" 2>/dev/null | sed 's/\x1b\[[0-9;]*m//g; s/.\x08//g')
commands=$("$stbflash" --help | awk '/^Subcommands:/ { on = 1; next } on && /^  [a-z]/ { print $1 }')
[ -n "$commands" ] || { echo "stbflash --help lists no subcommands" >&2; exit 1; }
missing=0
for command in $commands; do
    grep -Eq "^ {3,}$command( |$)" <<<"$text" || { echo "no section for '$command'"; missing=1; }
    for option in $("$stbflash" "$command" --help | grep -Eo '^  +(-[a-z],)?--[a-z][a-z-]*' |
        grep -Eo -- '--[a-z-]+'); do
        grep -Fq -- "$option" <<<"$text" || { echo "'$command $option' is not described"; missing=1; }
    done
done
exit $missing
