# SPDX-License-Identifier: MIT
# bash completion for QaxInfo, QaxCheck and QaxScan. The argument of QaxInfo and
# QaxCheck is an archive name, so offer directories and the files whose names end
# in .qax, in any mix of capitals and small letters. QaxScan takes the same, its
# options, and any file after --from and --compare. Installed under each program's name, the file
# that bash-completion looks up for that command.
complete -o filenames -o plusdirs -f -X '!*.[Qq][Aa][Xx]' QaxInfo QaxCheck

_qaxscan() {
    local word=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD-1]}
    COMPREPLY=()
    # Bash splits --from=FILE at the '=', into the option, '=' and the file.
    if [[ $word == = ]]; then
        word=
    elif [[ $previous == = && COMP_CWORD -ge 2 ]]; then
        previous=${COMP_WORDS[COMP_CWORD-2]}
    fi
    case $previous in
    --from)
        compopt -o filenames
        mapfile -t COMPREPLY < <(compgen -f -- "$word")
        return
        ;;
    --compare)
        compopt -o filenames
        mapfile -t COMPREPLY < <(compgen -f -- "$word")
        return
        ;;
    -j | --jobs)
        return 0
        ;;
    esac
    if [[ $word == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '--jobs= --from= --damaged --catalog --duplicates --compare= --json --csv --quiet --sql-table --help --version' -- "$word")
        if [[ ${COMPREPLY[0]-} == *= ]]; then
            compopt -o nospace
        fi
        return 0
    fi
    compopt -o filenames
    mapfile -t COMPREPLY < <(compgen -d -- "$word" || :; compgen -f -X '!*.[Qq][Aa][Xx]' -- "$word" || :)
}
complete -F _qaxscan QaxScan
