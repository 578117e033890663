#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# The manual pages render without a warning, and parcelon-cli's page and
# completion name every command, option and exit status of its --help.
#   manual_pages_test.sh PARCELON_CLI COMPLETION PAGE...
set -uo pipefail
cli=$1 completion=$2
shift 2

failures=0
fail()
{
    printf 'FAILED: %s\n' "$*"
    failures=$((failures + 1))
}

cli_page=
for page in "$@"; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: $warnings"
    [[ $(basename "$page") == parcelon-cli.1* ]] && cli_page=$page
done
[ -n "$cli_page" ] || fail "no page of parcelon-cli among: $*"
source_text=$(zcat -f "$cli_page")

help=$("$cli" --help) || fail "$cli --help failed"
commands=$(sed -n 's/^  \([a-z0-9]\{1,\}\) .*/\1/p' <<<"$help" | sort -u)
options=$(grep -oE '(^|[][ (|])--?[a-z][a-z0-9-]*' <<<"$help" | sed 's/^[][ (|]//' | sort -u)
[ -n "$commands" ] && [ -n "$options" ] || fail "no commands or options found in the help text"

for word in $commands $options; do
    # roff writes hyphens as \-.
    grep -qF -- "${word//-/\\-}" <<<"$source_text" || fail "the manual page does not name $word"
    grep -qE -- "(^|[ '])$word([ ']|$)" "$completion" || fail "the completion does not offer $word"
done

statuses=$(grep -i 'exit status' <<<"$help" | grep -oE '\b[0-9]+\b' | sort -u)
exit_section=$(sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' <<<"$source_text")
[ -n "$statuses" ] || fail "the help text names no exit status"
for status in $statuses; do
    grep -qx "\.B $status" <<<"$exit_section" || fail "the manual page's EXIT STATUS lacks $status"
done

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "the manual pages render cleanly and name every command, option and exit status of --help"
