#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# The files that tell a desktop about the program: the validators' verdicts,
# and the names and versions that the metadata repeats from elsewhere.
#   desktop_metadata_test.sh STAGED_SHARE METAINFO CHANGELOG VERSION
set -uo pipefail
share=$1 metainfo=$2 changelog=$3 version=$4

failures=0
fail()
{
    printf 'FAILED: %s\n' "$*"
    failures=$((failures + 1))
}
# The text of every element with this name, one per line.
elements() { sed -n "s|.*<$1[^>]*>\([^<]*\)</$1>.*|\1|p" "$2"; }

entries=("$share"/applications/*.desktop)
[ ${#entries[@]} -eq 1 ] && [ -f "${entries[0]}" ] || fail "expected one desktop entry, found: ${entries[*]}"
entry=${entries[0]}

# Hints count too: the entry is shown in menus as it is.
report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate failed"
[ -z "$report" ] || fail "desktop-file-validate: $report"

# Warnings as well as errors; only pedantic remarks may remain.
report=$(appstreamcli validate --no-net --no-color "$metainfo" 2>&1) || fail "appstreamcli validate failed:"$'\n'"$report"
grep -E '^[EWI]:' <<<"$report" && fail "appstreamcli reports the lines above"

# The licence the sources state (scripts/check-licence-headers.sh).
project_license=$(elements project_license "$metainfo")
[ "$project_license" = GPL-3.0-or-later ] || fail "project_license is '$project_license', not GPL-3.0-or-later"

launchable=$(elements launchable "$metainfo")
[ "$launchable" = "$(basename "$entry")" ] || fail "launchable '$launchable' is not the desktop entry $(basename "$entry")"

# The MIME package's types, the metadata's media types and the entry's own
# types (beyond every file's) must agree.
mime_types=$(sed -n 's|.*<mime-type type="\([^"]*\)".*|\1|p' "$share"/mime/packages/*.xml | sort)
media_types=$(elements mediatype "$metainfo" | sort)
entry_types=$(sed -n 's/^MimeType=//p' "$entry" | tr ';' '\n' | grep -v -e '^$' -e '^application/octet-stream$' | sort)
[ -n "$mime_types" ] || fail "the MIME package declares no type"
[ "$media_types" = "$mime_types" ] || fail "metainfo media types '$media_types' differ from the MIME package's '$mime_types'"
[ "$entry_types" = "$mime_types" ] || fail "desktop entry types '$entry_types' differ from the MIME package's '$mime_types'"

icon=$(sed -n 's/^Icon=//p' "$entry")
[ -f "$share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the entry's icon '$icon' is not staged"

newest_release=$(sed -n 's|.*<release version="\([^"]*\)".*|\1|p' "$metainfo" | head -n 1)
[ "$newest_release" = "$version" ] || fail "the newest metainfo release is '$newest_release', the project is $version"
changelog_version=$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$changelog")
[ "$changelog_version" = "$version" ] || fail "the changelog's newest entry is '$changelog_version', the project is $version"

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "desktop entry, MIME package, metainfo and changelog agree"
