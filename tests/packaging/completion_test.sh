#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# parcelon-cli's bash completion, run through bash-completion's own helpers the
# way an interactive shell calls it, over real files in a temporary folder.
#   completion_test.sh COMPLETION_SCRIPT
set -uo pipefail
completion_script=$1
framework=/usr/share/bash-completion/bash_completion
[ -r "$framework" ] || { echo "bash-completion is not installed ($framework)"; exit 1; }
# shellcheck disable=SC1090
. "$framework"
# shellcheck disable=SC1090
. "$completion_script"

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
mkdir sub
touch a.001 a.002 b.txt 'my part.001' sub/c.001

# Splits a command line into words as bash does for completion (blanks
# separate words, "=" is a word of its own), calls the function for the last
# word, and prints the candidates sorted, one per line.
complete_line()
{
    local line=$1 word='' char i
    COMP_WORDS=()
    for ((i = 0; i < ${#line}; i++)); do
        char=${line:i:1}
        if [[ $char == ' ' ]]; then
            [[ -n $word ]] && COMP_WORDS+=("$word")
            word=''
        elif [[ $char == '=' ]]; then
            [[ -n $word ]] && COMP_WORDS+=("$word")
            COMP_WORDS+=('=')
            word=''
        else
            word+=$char
        fi
    done
    COMP_WORDS+=("$word")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _parcelon_cli parcelon-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
    ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

failures=0
# Each case: the command line, then the candidates separated by "|".
check()
{
    local line=$1 expected actual
    expected=$(tr '|' '\n' <<<"$2")
    actual=$(complete_line "$line")
    if [[ $actual != "$expected" ]]; then
        printf 'FAILED: "%s"\n  expected: %s\n  got:      %s\n' "$line" "$2" "$(paste -sd'|' <<<"$actual")"
        failures=$((failures + 1))
    fi
}

check 'parcelon-cli '                          '--help|--version|check|join|md5|repair|split'
check 'parcelon-cli j'                         'join'
check 'parcelon-cli split '                    'a.001|a.002|b.txt|my part.001|sub'
check 'parcelon-cli split b.txt --p'           '--parts|--progress'
check 'parcelon-cli split b.txt --parts '      ''
check 'parcelon-cli split b.txt --r'           '--recovery|--replace'
check 'parcelon-cli split b.txt --recovery '   ''
check 'parcelon-cli split b.txt --j'           '--join-scripts'
check 'parcelon-cli split b.txt --q'           '--quiet'
check 'parcelon-cli split b.txt --volume='     'cd|dvd|fat32'
check 'parcelon-cli split b.txt --volume f'    'fat32'
check 'parcelon-cli split b.txt --out '        'sub'
check 'parcelon-cli split b.txt --out='        'sub'
check 'parcelon-cli split b.txt --out s'       'sub'
check 'parcelon-cli join '                     'a.001|my part.001|sub'
check 'parcelon-cli join sub/'                 'sub/c.001'
check 'parcelon-cli join a.001 --o'            '--out'
check 'parcelon-cli join a.001 --p'            '--progress'
check 'parcelon-cli join a.001 --out '         'a.001|a.002|b.txt|my part.001|sub'
check 'parcelon-cli join a.001 --out=b'        'b.txt'
check 'parcelon-cli join -- '                  'a.001|my part.001|sub'
check 'parcelon-cli c'                         'check'
check 'parcelon-cli check '                    'a.001|my part.001|sub'
check 'parcelon-cli check a.001 --'            '--|--help|--progress|--quiet|--status|--strict'
check 'parcelon-cli check -- '                 'a.001|my part.001|sub'
check 'parcelon-cli repair '                   'a.001|my part.001|sub'
check 'parcelon-cli md5 '                      'a.001|a.002|b.txt|my part.001|sub'
check 'parcelon-cli md5 --c'                   '--check'
check 'parcelon-cli md5 --p'                   '--progress'
check 'parcelon-cli md5 --s'                   '--status|--strict'
check 'parcelon-cli md5 -z'                    '-z'
check 'parcelon-cli md5 -- -'                  ''
check 'parcelon-cli md5 b'                     'b.txt'

if ((failures)); then
    echo "$failures completion case(s) failed"
    exit 1
fi
echo "every completion case passed"
