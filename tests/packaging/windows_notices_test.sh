#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# The Windows packages' licences without a Windows build: the programs and
# DLLs that the installer lists (empty stand-ins) with the licenses/ folder
# that scripts/windows/stage-licences.sh writes pass the zip's notice check,
# and each fault below makes it fail, naming the file.
#   windows_notices_test.sh SOURCE_ROOT
set -uo pipefail
root=$1
stage=$root/scripts/windows/stage-licences.sh
check=$root/scripts/windows/check-notices.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail()
{
    printf 'FAILED: %s\n' "$*"
    failures=$((failures + 1))
}

good=$work/good/Parcelon
mapfile -t shipped < <(sed -n 's|^ *File "${STAGE}/\([^"*]*\)"$|\1|p' "$root/packaging/windows/parcelon.nsi")
[ ${#shipped[@]} -ge 10 ] || fail "the installer lists only ${#shipped[@]} files: ${shipped[*]}"
for file in "${shipped[@]}"; do
    mkdir -p "$(dirname "$good/$file")"
    : >"$good/$file"
done
"$stage" "$good" || fail "stage-licences.sh failed"
report=$("$check" "$good" 2>&1) || fail "the staged folder fails the check: $report"

# fault | what the check must say
faults=(
    "touch libplanted.dll|libplanted.dll has no notice"
    "mkdir imageformats && touch imageformats/qjpeg.dll|imageformats/qjpeg.dll has no notice"
    "rm licenses/Qt/Qt6Gui-third-party.txt|Qt6Gui.dll needs licenses/Qt/Qt6Gui-third-party.txt, which is missing"
    ": >licenses/GCC-runtime.txt|licenses/GCC-runtime.txt (for libgcc_s_seh-1.dll) is not the text it should be"
    "cp licenses/ISA-L.txt licenses/xxHash.txt|licenses/xxHash.txt (for parcelon.exe) is not the text it should be"
    "rm licenses/README.txt|licenses/README.txt is missing"
)
for row in "${faults[@]}"; do
    fault=${row%%|*} expected=${row#*|}
    folder=$work/fault/Parcelon
    rm -rf "$work/fault"
    mkdir -p "$work/fault"
    cp -a "$good" "$folder"
    (cd "$folder" && eval "$fault")
    if report=$("$check" "$folder" 2>&1); then
        fail "'$fault' passes the check"
    elif ! grep -qF -- "$expected" <<<"$report"; then
        fail "'$fault': expected '$expected' in: $report"
    fi
done

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "the staged licences pass the notice check, and each of ${#faults[@]} faults fails it"
