#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# Names every tracked source, script and build file whose first lines lack its
# licence (SPDX-License-Identifier) or the project's copyright line, and fails
# if there is one. scripts/add-licence-headers.sh adds the lines.
#
#   check-licence-headers.sh [TREE]     (default: the tree this script is in)
set -euo pipefail

copyright_line='Copyright 2026 The Parcelon developers'

# Tracked files of the kinds that carry the lines, one per line as
# "PATH<tab>COMMENT<tab>LICENCE": COMMENT is how a comment starts there ("<!--"
# for XML, which closes it).
licence_header_files()
{
    local path comment licence first
    while IFS= read -r path; do
        case "$path" in
            # Their bytes name the cached Qt for Windows (build-qt.sh hashes
            # both), which takes half an hour or more to remake: they take the
            # lines with the recipe's next real change.
            scripts/windows/build-qt.sh | scripts/windows/mingw-toolchain.cmake) continue ;;
            *.cpp | *.h | *.h.in) comment='//' ;;
            CMakeLists.txt | */CMakeLists.txt | *.cmake | *.sh | *.py | *.bash-completion | *.zsh-completion | *.fish-completion | .ci/run)
                comment='#'
                ;;
            *.nsi) comment=';' ;;
            *.1.in) comment='.\"' ;;
            *.metainfo.xml) comment='<!--' ;;
            *)
                # Any other script, known by its first line.
                [ -f "$path" ] && IFS= read -r first <"$path" && [[ $first == '#!'* ]] || continue
                comment='#'
                ;;
        esac
        licence='GPL-3.0-or-later'
        # AppStream wants its metadata under a permissive licence of its own.
        [[ $path == *.metainfo.xml ]] && licence='FSFAP'
        printf '%s\t%s\t%s\n' "$path" "$comment" "$licence"
    done < <(git ls-files)
}

# The lines as a file of this comment kind carries them.
licence_header_lines() # COMMENT LICENCE
{
    local close=''
    [ "$1" = '<!--' ] && close=' -->'
    printf '%s SPDX-License-Identifier: %s%s\n%s %s%s\n' "$1" "$2" "$close" "$1" "$copyright_line" "$close"
}

# Whether the file's first lines (a #! line, an XML declaration or an editor's
# mode line may come first) hold both lines.
has_licence_header() # PATH COMMENT LICENCE
{
    local top
    top=$(head -n 4 "$1")
    while IFS= read -r line; do
        grep -qxF -- "$line" <<<"$top" || return 1
    done < <(licence_header_lines "$2" "$3")
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    cd "${1:-$(dirname "$0")/..}"
    missing=0 checked=0
    while IFS=$'\t' read -r path comment licence; do
        checked=$((checked + 1))
        if ! has_licence_header "$path" "$comment" "$licence"; then
            echo "$path: no '$licence' licence line and copyright line at the top"
            missing=$((missing + 1))
        fi
    done < <(licence_header_files)
    if ((missing)); then
        echo "$missing of $checked files lack their licence lines (scripts/add-licence-headers.sh adds them)"
        exit 1
    fi
    echo "licence lines: all $checked source, script and build files carry them"
fi
