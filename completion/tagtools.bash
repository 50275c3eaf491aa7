# SPDX-License-Identifier: GPL-2.0-or-later
# Bash completion for tagsplit-a, tagsplit-b, tagjoin-a and tagjoin-b: their options,
# and file names where a file is expected.

_tagtools_files() {
    if declare -F _filedir > /dev/null; then
        _filedir
    else
        local IFS=$'\n'
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}

_tagsplit() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    COMPREPLY=()
    # Options stand before the one image name.
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--check' -- "$cur"))
    else
        _tagtools_files
    fi
}

_tagjoin() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    case $prev in
        -r | --rootfs | -k | --kernel | -o | --output)
            _tagtools_files
            return
            ;;
        -v | --version)
            return # free text
            ;;
    esac
    if [[ $cur == --*=* ]]; then
        # --rootfs=FILE and the like
        local option=${cur%%=*}
        cur=${cur#*=}
        case $option in
            --rootfs | --kernel | --output) _tagtools_files ;;
        esac
        return
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-r --rootfs -k --kernel -o --output -v --version -s --setCRC -h --help' -- "$cur"))
    else
        _tagtools_files
    fi
}

complete -F _tagsplit tagsplit-a tagsplit-b
complete -F _tagjoin tagjoin-a tagjoin-b
