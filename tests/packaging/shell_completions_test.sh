#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# parcelon-cli's zsh and fish completions: they offer every command and option
# of its --help, zsh and fish read them without a syntax error, and fish
# completes real command lines over real files. A shell that is not installed
# is passed over, said so.
#   shell_completions_test.sh PARCELON_CLI ZSH_COMPLETION FISH_COMPLETION
set -uo pipefail
cli=$1 zsh_completion=$2 fish_completion=$3

failures=0
fail()
{
    printf 'FAILED: %s\n' "$*"
    failures=$((failures + 1))
}

help=$("$cli" --help) || fail "$cli --help failed"
commands=$(sed -n 's/^  \([a-z0-9]\{1,\}\) .*/\1/p' <<<"$help" | sort -u)
options=$(grep -oE '(^|[][ (|])--?[a-z][a-z0-9-]*' <<<"$help" | sed 's/^[][ (|]//' | sort -u)
[ -n "$commands" ] && [ -n "$options" ] || fail "no commands or options found in the help text"
for command in $commands; do
    grep -qE "'$command:" "$zsh_completion" || fail "the zsh completion does not offer $command"
    grep -qE -- "-a $command( |$)" "$fish_completion" || fail "the fish completion does not offer $command"
done
for option in $options; do
    # zsh: '--out=[...]', '(--volume)--parts=[...]' or {-c,--check}; fish: -l out, -s c.
    grep -qE -- "['{,)]$option([]=[,}'])" "$zsh_completion" || fail "the zsh completion does not offer $option"
    if [[ $option == --* ]]; then
        grep -qE -- "-l ${option#--}( |$)" "$fish_completion" || fail "the fish completion does not offer $option"
    else
        grep -qE -- "-s ${option#-}( |$)" "$fish_completion" || fail "the fish completion does not offer $option"
    fi
done
grep -qF ":size:(fat32 cd dvd)'" "$zsh_completion" || fail "the zsh completion does not offer the named volumes"
for volume in fat32 cd dvd; do
    grep -qE "[' ]$volume\\\\t" "$fish_completion" || fail "the fish completion does not offer the volume $volume"
done

if command -v zsh >/dev/null; then
    zsh -n "$zsh_completion" || fail "zsh -n rejects $zsh_completion"
else
    echo "zsh is not installed: its completion's syntax was not checked"
fi

if command -v fish >/dev/null; then
    fish -n "$fish_completion" || fail "fish -n rejects $fish_completion"
    folder=$(mktemp -d)
    trap 'rm -rf "$folder"' EXIT
    cd "$folder" || exit 1
    mkdir sub
    touch a.001 b.txt 'my part.001'
    # Each case: the command line, then the candidates (without their
    # descriptions) separated by "|", or a part of them.
    check()
    {
        local line=$1 expected=$2 actual
        actual=$(fish --no-config -c 'source $argv[1]; complete -C $argv[2]' "$fish_completion" "$line" |
            cut -f1 | LC_ALL=C sort | paste -sd'|')
        [[ $actual == "$expected" ]] || printf 'FAILED: "%s"\n  expected: %s\n  got:      %s\n' "$line" "$expected" "$actual"
        [[ $actual == "$expected" ]] || failures=$((failures + 1))
    }
    check 'parcelon-cli '                          'check|join|md5|repair|split'
    check 'parcelon-cli split b.txt --volume '     'cd|dvd|fat32'
    check 'parcelon-cli split b.txt --volume=f'    '--volume=fat32'
    check 'parcelon-cli split b.txt --j'           '--join-scripts'
    check 'parcelon-cli split b.txt --out '        'sub/'
    check 'parcelon-cli split '                    'a.001|b.txt|my part.001|sub/'
    check 'parcelon-cli check a.001 --'            '--help|--progress|--quiet|--status|--strict'
    check 'parcelon-cli join a.001 --p'            '--progress'
    check 'parcelon-cli md5 --s'                   '--status|--strict'
else
    echo "fish is not installed: its completion was not checked"
fi

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "the zsh and fish completions offer every command and option of --help"
