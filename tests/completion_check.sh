#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Sources the bash completion, checks that it completes every program named, and
# completes a few words as bash would.
# Usage: tests/completion_check.sh COMPLETION_FILE PROGRAM...
set -uo pipefail
completion=$(realpath "$1")
shift
source "$completion"
status=0
for program in "$@"; do
    # Each program gets the completion of its tool.
    complete -p "$program" 2> /dev/null | grep -q " -F _${program%-*} " ||
        { echo "no completion for $program"; status=1; }
done
cd "$(mktemp -d)" && trap 'rm -rf "$PWD"' EXIT
touch fw.bin HG556-X-ROOTFS

expect() { # expected-words command words...
    local expected=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    local function
    function=$(complete -p "$1" | awk '{print $3}')
    COMPREPLY=()
    "$function"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
    if [ "$got" != "$expected " ]; then
        echo "completing '$*': got '$got', expected '$expected '"
        status=1
    fi
}

all_cases() {
    expect "--rootfs --rootfs-format --rootfs-tar" tagjoin-a --ro
    expect "--like" tagjoin-a --l
    expect "2.0,big,gzip 2.0,big,lzma-props 2.0,big,lzma-props+size 2.0,big,lzma-raw" tagjoin-a --rootfs-format 2.0,b
    expect "--setCRC" tagjoin-b --se
    expect "--json" tagjoin-a --j
    expect "--setCRC --strict" tagjoin-a --s
    expect "HG556-X-ROOTFS" tagjoin-a -r HG556
    expect "HG556-X-ROOTFS" tagjoin-a --rootfs=HG556
    expect "" tagjoin-a -v HG
    expect "--against --check --deep --json --rootfs-tar --strict" tagsplit-a --
    expect "fw.bin" tagsplit-a --rootfs-tar fw
    expect "fw.bin" tagsplit-a --against fw
    expect "--strict" tagsplit-a --s
    expect "--json" tagsplit-a --j
    expect "fw.bin" tagsplit-b fw
}
all_cases
# Again with bash-completion's own helpers, as an interactive shell has them.
if [ -f /usr/share/bash-completion/bash_completion ]; then
    source /usr/share/bash-completion/bash_completion
    source "$completion"
    all_cases
fi
exit $status
