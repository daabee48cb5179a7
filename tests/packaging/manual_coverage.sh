#!/usr/bin/env bash
# Fails when a program's manual page misses an option that its --help lists, or (for stbflash)
# a subcommand or one of its options, so that nothing new can ship undocumented.
# Usage: manual_coverage.sh PROGRAM PAGE
set -euo pipefail
program=${1:?usage: manual_coverage.sh PROGRAM PAGE}
page=${2:?usage: manual_coverage.sh PROGRAM PAGE}
# The page as a reader sees it, without troff's escapes.
text=$(MANWIDTH=200 man -l -Tutf8 "$page" 2>/dev/null | sed 's/\x1b\[[0-9;]*m//g; s/.\x08//g')
missing=0
options_described() {  # LABEL HELP...: every long option of "HELP --help" is in the page
    local label=$1 option
    shift
    for option in $("$@" --help | grep -Eo '^  +(-[a-z],)?--[a-z][a-z-]*' | grep -Eo -- '--[a-z-]+'); do
        grep -Fq -- "$option" <<<"$text" || { echo "'$label$option' is not described"; missing=1; }
    done
}
options_described "" "$program"
commands=$("$program" --help | awk '/^Subcommands:/ { on = 1; next } on && /^  [a-z]/ { print $1 }')
for command in $commands; do
    grep -Eq "^ {3,}$command( |$)" <<<"$text" || { echo "no section for '$command'"; missing=1; }
    options_described "$command " "$program" "$command"
done
exit $missing
