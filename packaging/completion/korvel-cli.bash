# SPDX-License-Identifier: MIT
# bash completion of korvel-cli. The options, the values they take and the
# choices of a choice come from the program's own --help, which is made from
# its option table, so the completion is always that of the installed version.

# The option lines of `korvel-cli COMMAND --help`: "--name VALUE" or "--name".
_korvel_cli_options() {
    "$1" "$2" --help 2>/dev/null |
        sed -n 's/^  \(-[a-zA-Z], \)\{0,1\}\(--[a-z][a-z-]*\)\( [^ ][^ ]*\)\{0,1\}\(  .*\)\{0,1\}$/\2\3/p'
}

_korvel_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local program=${COMP_WORDS[0]} command="" i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            scan | fetch)
                command=${COMP_WORDS[i]}
                break
                ;;
        esac
    done
    COMPREPLY=()
    if [[ -z $command ]]; then
        mapfile -t COMPREPLY < <(compgen -W "scan fetch --help --version" -- "$cur")
        return
    fi
    local lines
    lines=$(_korvel_cli_options "$program" "$command")
    # The value of an option: a folder, a file, one of its choices, or
    # nothing to offer.
    local value
    value=$(printf '%s\n' "$lines" | awk -v option="$prev" '$1 == option { print $2 }')
    if [[ $prev == --* && -n $value ]]; then
        case $value in
            DIR) mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
            FILE) mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
            \{*\})
                local choices=${value#\{}
                choices=${choices%\}}
                mapfile -t COMPREPLY < <(compgen -W "${choices//,/ }" -- "$cur")
                ;;
        esac
        return
    fi
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(printf '%s\n' "$lines" | cut -d' ' -f1) --help" -- "$cur")
        return
    fi
    # scan URL, fetch URL LOCALFILE: a local file is a file name.
    [[ $command == fetch ]] && mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

complete -F _korvel_cli korvel-cli
