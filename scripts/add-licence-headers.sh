#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# Gives every tracked source, script and build file that lacks them its licence
# line and the copyright line (the files scripts/check-licence-headers.sh
# checks), and names each file it changed. Files that have them are left as
# they are, so it can run again after new files came in.
#
#   add-licence-headers.sh [TREE]     (default: the tree this script is in)
set -euo pipefail
source "$(dirname "$0")/check-licence-headers.sh"
cd "${1:-$(dirname "$0")/..}"

while IFS=$'\t' read -r path comment licence; do
    has_licence_header "$path" "$comment" "$licence" && continue
    # A #! line, an XML declaration or an editor's mode line must stay first.
    IFS= read -r first <"$path" || true
    keep=0
    [[ $first == '#!'* || $first == '<?xml'* || $first == *'-*-'*'-*-'* ]] && keep=1
    # A blank line parts the lines from what follows, except in roff, where it
    # would print one, and where the file has one there already.
    blank=$'\n'
    next=$(sed -n "$((keep + 1))p" "$path")
    [[ $comment == '.\"' || -z $next ]] && blank=''
    updated="$path.licence-header"
    {
        ((keep)) && printf '%s\n' "$first"
        licence_header_lines "$comment" "$licence"
        printf '%s' "$blank"
        tail -n +$((keep + 1)) "$path"
    } >"$updated"
    chmod --reference="$path" "$updated"
    mv "$updated" "$path"
    echo "$path"
done < <(licence_header_files)
