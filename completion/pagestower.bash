# bash completion of pagestower: its commands, each command's options, the
# values of --type, --engine and --browser, file names where a file or a page's path goes,
# and folders after -P.
# The tests hold the options to what "pagestower help COMMAND" prints.

_pagestower_options()
{
    case $1 in
    save | menu)
        echo "-o --output -P --directory-prefix -i --input-file -j --jobs --no-clobber --report" \
            "--type --date-stamp --no-date-stamp --time-stamp --no-time-stamp --overwrite -q --quiet" \
            "--console --load-cookies --header -U --user-agent --referer --ca-certificate" \
            "--no-check-certificate --timeout --transfer-timeout --max-text-size" \
            "--engine --scripts --no-scripts -h --help"
        ;;
    info) echo "--engine --scripts --no-scripts -h --help" ;;
    register | unregister) echo "--browser -q --quiet -h --help" ;;
    native-host) echo "-h --help" ;;
    about) echo "--console -h --help" ;;
    help) echo "-h --help" ;;
    esac
}

_pagestower_files()
{
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$1")
}

_pagestower()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands="save menu info register unregister native-host about help"
    COMPREPLY=()

    if ((COMP_CWORD == 1)); then
        mapfile -t COMPREPLY < <(compgen -W "$commands -h --help --version" -- "$cur")
        return
    fi
    local command=${COMP_WORDS[1]}
    case $prev in
    -o | --output | -i | --input-file | --report | --load-cookies | --ca-certificate)
        [[ $command == save || $command == menu ]] && _pagestower_files "$cur"
        return
        ;;
    -P | --directory-prefix)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        return
        ;;
    --type)
        mapfile -t COMPREPLY < <(compgen -W "htm mht" -- "$cur")
        return
        ;;
    --engine)
        mapfile -t COMPREPLY < <(compgen -W "chromium builtin" -- "$cur")
        return
        ;;
    --browser)
        mapfile -t COMPREPLY < <(compgen -W "chromium firefox all" -- "$cur")
        return
        ;;
    --timeout | --transfer-timeout | --max-text-size | -j | --jobs)
        return # a number
        ;;
    --header | -U | --user-agent | --referer)
        return # a text of the user's
        ;;
    esac
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_pagestower_options "$command")" -- "$cur")
        return
    fi
    case $command in
    save | menu | info) _pagestower_files "$cur" ;; # a page's path, or type the address
    help) ((COMP_CWORD == 2)) && mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur") ;;
    esac
}

complete -F _pagestower pagestower
