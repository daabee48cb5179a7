#!/usr/bin/env bash
# Loads the bash completion as bash-completion does and completes a table of command lines with
# the programs found on PATH: subcommands, options of a subcommand, option choices.
# Usage: completion_test.sh SCRIPT
set -euo pipefail
script=${1:?usage: completion_test.sh SCRIPT}
system=/usr/share/bash-completion/bash_completion

# Prints the completions of a command line; a line ending in a space completes a new word.
complete_line() {
    bash --norc --noprofile -c '
        set -e
        source "$1"
        source "$2"
        read -ra COMP_WORDS <<<"$3"
        [[ $3 == *" " ]] && COMP_WORDS+=("")
        COMP_LINE=$3 COMP_POINT=${#3} COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        _stbflash
        printf "%s\n" "${COMPREPLY[@]}"' _ "$system" "$script" "$1"
}

# The script must load without a word on standard error.
loaded=$(bash --norc --noprofile -c 'source "$1" && source "$2" && complete -p stbflash' \
    _ "$system" "$script" 2>&1)
[ "$loaded" = "complete -F _stbflash stbflash" ] || { echo "loading: $loaded" >&2; exit 1; }

every_subcommand=$(stbflash --help | awk '/^Subcommands:/ { on = 1; next } on && /^  [a-z]/ { print $1 }' | sort)
failed=0
check() {  # LINE EXPECTED: the completions, sorted and joined by spaces
    local got
    got=$(complete_line "$1" | sort | paste -sd' ')
    if [ "$got" != "$2" ]; then
        printf 'completing "%s": got "%s", expected "%s"\n' "$1" "$got" "$2"
        failed=1
    fi
}
check "stbflash " "$(paste -sd' ' <<<"$every_subcommand")"
check "stbflash up" "upgrade"
check "stbflash upgrade --ty" "--type"
check "stbflash upgrade --tr" "--trace"
check "stbflash dump --" "--force --help --json --port --quiet --records --records-server --trace --verbose"
check "stbflash pack -" "--help -h"
check "stbsim --protocol " "echo packet"
check "stbsim --flash-mib " "2 4"
check "stbsim --no-" "--no-link"
check "stbflash-wizard --v" "--version"
check "stbflash-station --t" "--trace"

# An empty --port: the ports stbflash lists, here a simulator of this run's own registry; never
# the registry's own files.
work=$(mktemp -d "${TMPDIR:-/tmp}/stbflash-completion.XXXXXX")
sim_pid=
trap '[ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -m 0700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
stbsim --link "$work/receiver" >"$work/stbsim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do stbflash ports | grep -Fq "$work/receiver" && break; sleep 0.1; done
ports=$(complete_line "stbflash dump --port ")
grep -Fxq "$work/receiver" <<<"$ports" || { echo "completing --port: no $work/receiver in: $ports"; failed=1; }
if grep -q '\.stbsim$\|/stbsim/' <<<"$ports"; then
    echo "completing --port offers the registry's files: $ports"
    failed=1
fi
exit $failed
