# bash completion for stbflash, stbflash-wizard, stbflash-station and stbsim. The subcommands, options and option
# choices are read from the program's own --help, so the completion never falls behind it.

# Prints one line per option of "PROGRAM [SUBCOMMAND] --help": the option's names, then ":" and
# its value kind ("" for a flag, "{a,b}" for a choice, "value" otherwise); and "command NAME"
# for each subcommand.
_stbflash_help_table() {
    "$@" --help 2>/dev/null | awk '
        /^[A-Za-z][A-Za-z ]*:$/ { section = $0; next }
        section == "Subcommands:" && /^  [a-z]/ { print "command " $1; next }
        section == "Options:" && /^  +-/ {
            line = $0
            sub(/^ +/, "", line)
            split(line, parts, /   */)  # the option and its value, apart from the description
            count = split(parts[1], words, " ")
            names = ""; kind = ""
            for (i = 1; i <= count; i++) {
                word = words[i]
                if (word ~ /^-/) {
                    gsub(/,/, " ", word)
                    names = names " " word
                } else if (kind == "") {
                    kind = "value"
                    if (match(word, /\{[^}]*\}/)) kind = substr(word, RSTART, RLENGTH)
                }
            }
            print names ":" kind
        }'
}

_stbflash() {
    local cur prev words cword
    _init_completion || return

    local program=${words[0]} command="" i
    # stbflash's own options take no value, so the first plain word is the subcommand.
    if [[ $program == *stbflash ]]; then
        for ((i = 1; i < cword; i++)); do
            if [[ ${words[i]} != -* ]]; then
                command=${words[i]}
                break
            fi
        done
    fi
    local table
    table=$(_stbflash_help_table "$program" ${command:+"$command"})

    # The value of an option.
    if [[ $prev == -* ]]; then
        local kind
        kind=$(awk -v option="$prev" -F: '
            { count = split($1, names, " "); for (i = 1; i <= count; i++) if (names[i] == option) print $2 }
        ' <<<"$table")
        case $kind in
        "{"*)
            local choices=${kind:1:-1}
            COMPREPLY=($(compgen -W "${choices//,/ }" -- "$cur"))
            return
            ;;
        value)
            # A catalogue is a folder of images.
            if [[ $prev == --catalogue ]]; then
                _filedir -d
                return
            fi
            # An empty port: the ports `stbflash ports` lists (the adapters present, by device
            # and stable name, and the running simulators, wherever their registry is); else a
            # path.
            if [[ $prev == --port && -z $cur ]]; then
                local lister=stbflash
                [[ $program == *stbflash ]] && lister=$program
                COMPREPLY=($("$lister" ports 2>/dev/null | awk -F'  +' '
                    NR > 1 { print $2; if ($3 != "-") print $3 }'))
                [[ ${#COMPREPLY[@]} -gt 0 ]] && return
            fi
            _filedir
            return
            ;;
        esac
    fi

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(sed 's/:.*//' <<<"$table")" -- "$cur"))
    elif [[ $program == *stbflash && -z $command ]]; then
        COMPREPLY=($(compgen -W "$(sed -n 's/^command //p' <<<"$table")" -- "$cur"))
    else
        _filedir
    fi
}
complete -F _stbflash stbflash stbflash-wizard stbflash-station stbsim
