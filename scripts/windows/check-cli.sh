#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# Round trips between the Windows and the Linux parcelon-cli: parts written on
# one system are joined on the other (with the set record and its MD5s), the
# Windows MD5 matches md5sum's, and md5sum's list checks on Windows. The file
# name has blanks and letters outside ASCII; the Windows program gets paths
# as a Windows user types them, with backslashes.
#
#   check-cli.sh WINDOWS_CLI.exe LINUX_CLI WORK_DIR -- RUNNER...
#
# RUNNER starts a Windows program (scripts/windows/wine-run.sh and its options).
set -euo pipefail
windows_cli="$(realpath "$1")"
linux_cli="$(realpath "$2")"
work="$3"
shift 3
[ "${1:-}" = "--" ] && shift
runner=("$@")
export LC_ALL=C.UTF-8

win() { "${runner[@]}" "$windows_cli" "$@" </dev/null; }
lin() { "$linux_cli" "$@"; }
fail() { echo "FAIL: $*" >&2; exit 1; }
checked() { echo "parcelon-cli, Windows and Linux: $*"; }

rm -rf "$work"
mkdir -p "$work"
cd "$work"
name='Größe файл 名前.bin'
# Not a whole number of parts, so the last part is short.
head -c 3500001 /dev/urandom >"$name"

# Split on Windows, join on Linux.
mkdir windows-parts
win split "$name" --volume 1MB --out windows-parts --md5
[ -f "windows-parts/$name.004" ] && [ ! -e "windows-parts/$name.005" ] ||
  fail "the Windows split did not write four parts: $(ls windows-parts)"
# Joined beside the parts, where the record's last line finds the whole file.
lin join "windows-parts/$name.001" --out "windows-parts/$name"
cmp "$name" "windows-parts/$name" || fail "the Linux join of the Windows parts differs from the source"
(cd windows-parts && md5sum --quiet --strict -c "$name.parcelon") || fail "md5sum rejects the record the Windows split wrote"
checked "split on Windows, joined on Linux, record checked by md5sum"

# Split on Linux, join on Windows.
mkdir linux-parts
lin split "$name" --parts 3 --out linux-parts --md5
win join "linux-parts\\$name.001" --out joined-on-windows.bin
cmp "$name" joined-on-windows.bin || fail "the Windows join of the Linux parts differs from the source"
checked "split on Linux, joined on Windows"

# A set with a part missing fails on Windows too, with a failing status.
cp -r linux-parts incomplete
rm "incomplete/$name.002"
status=0
win join "incomplete\\$name.001" --out never.bin 2>join-error.txt || status=$?
((status == 1)) || fail "joining a set without its second part ended with status $status, not 1"
[ ! -e never.bin ] || fail "a refused join left its output behind"
checked "a set without a part is refused ($(tr -d '\r' <join-error.txt | head -n 1))"

# MD5: the same line as md5sum's, and md5sum's list checked on Windows.
windows_line="$(win md5 "$name" | tr -d '\r')"
[ "$windows_line" = "$(md5sum "$name")" ] ||
  fail "md5: Windows printed '$windows_line', md5sum '$(md5sum "$name")'"
md5sum "$name" joined-on-windows.bin >sums.md5
win md5 -c sums.md5 >/dev/null || fail "parcelon-cli.exe md5 -c rejects md5sum's list"
echo 00000000000000000000000000000000"  $name" >wrong.md5
status=0
win md5 -c wrong.md5 >/dev/null 2>&1 || status=$?
((status == 1)) || fail "a wrong MD5 in a list ended with status $status, not 1"
checked "md5 equals md5sum's, md5sum's list checked, a wrong sum fails"
