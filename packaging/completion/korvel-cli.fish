# SPDX-License-Identifier: MIT
# fish completion of korvel-cli. The options, the values they take and their
# help come from the program's own --help, made from its option table.

function __korvel_cli_complete_options
    set -l command (commandline -opc)[2]
    contains -- $command scan fetch; or return
    korvel-cli $command --help 2>/dev/null | string match -r '^  (?:-[a-zA-Z], )?--[a-z][a-z-]*.*' |
        string replace -r '^  (?:-[a-zA-Z], )?(--[a-z][a-z-]*)(?: \S+)?\s+(.*)$' '$1\t$2'
end

function __korvel_cli_needs_command
    set -l words (commandline -opc)
    not contains -- scan $words; and not contains -- fetch $words
end

complete -c korvel-cli -f
complete -c korvel-cli -n __korvel_cli_needs_command -a scan -d 'crawl a site from URL and list its pictures'
complete -c korvel-cli -n __korvel_cli_needs_command -a fetch -d 'download one file, resuming it'
complete -c korvel-cli -n __korvel_cli_needs_command -l help -d 'display this help and exit'
complete -c korvel-cli -n __korvel_cli_needs_command -l version -d 'output version information and exit'
complete -c korvel-cli -n 'not __korvel_cli_needs_command; and string match -q -- "-*" (commandline -ct)' -a '(__korvel_cli_complete_options)'
complete -c korvel-cli -n '__fish_seen_subcommand_from scan; and __fish_prev_arg_in --link-scan --link-report' -x -a 'all site path'
complete -c korvel-cli -n '__fish_seen_subcommand_from scan; and __fish_prev_arg_in --save-dir' -x -a '(__fish_complete_directories)'
complete -c korvel-cli -n '__fish_seen_subcommand_from scan fetch; and __fish_prev_arg_in --config --results --job --cookies --save-cookies --cacert' -F
