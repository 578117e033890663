#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# Checks the Windows installer in a new Wine prefix: a silent install puts the
# zip's files into "C:\Program Files\Parcelon" with a Start menu entry and an
# uninstall entry, and registers the program (every value compared by
# check-registration.sh); the silent uninstall leaves none of it behind.
#
#   with-xvfb.sh check-installer.sh SETUP.exe ZIP WORK_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
setup="$(realpath "$1")"
zip_file="$(realpath "$2")"
work="$3"
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
prefix="$(realpath "$work")/wine"
"$here/wine-prefix.sh" "$prefix"
unset WINEPATH QT_QPA_PLATFORM QT_PLUGIN_PATH
export WINEPREFIX="$prefix" WINEDEBUG=-all
trap 'wineserver --kill 2>/dev/null || true' EXIT
install_dir="$prefix/drive_c/Program Files/Parcelon"
shortcut="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Parcelon.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Parcelon'

wine "$setup" /S </dev/null || fail "the silent install ended with status $?"
wineserver --wait
# The zip's files, and the uninstaller beside them.
expected="$( (unzip -Z1 "$zip_file" | grep -v '/$' | cut -d/ -f2-; echo uninstall.exe) | sort)"
installed="$(cd "$install_dir" && find . -type f | sed 's|^\./||' | sort)"
[ "$installed" = "$expected" ] || fail "installed files differ from the zip's:"$'\n'"$(diff <(echo "$expected") <(echo "$installed"))"
[ -f "$shortcut" ] || fail "no Start menu entry for every user"
wine reg query "$uninstall_key" /v UninstallString </dev/null >/dev/null 2>&1 || fail "no uninstall entry"
echo "installer: $(wc -l <<<"$installed") files, the Start menu and uninstall entries"
"$here/check-registration.sh" --present "$install_dir/parcelon.exe"

# The uninstaller runs from a copy of itself; it has ended when the server has.
wine "$install_dir/uninstall.exe" /S </dev/null || fail "the silent uninstall ended with status $?"
wineserver --wait
[ ! -e "$install_dir" ] || fail "files are left: $(cd "$install_dir" && find . | tr '\n' ' ')"
[ ! -e "$shortcut" ] || fail "the Start menu entry is left"
! wine reg query "$uninstall_key" </dev/null >/dev/null 2>&1 || fail "the uninstall entry is left"
"$here/check-registration.sh" --absent "$install_dir/parcelon.exe"
echo "uninstaller: nothing left"
