#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# Makes the Wine prefix DIR once: a program started while it is being made
# waits for it (a lock beside it), so tests started together share one.
#
#   wine-prefix.sh DIR
set -euo pipefail
prefix="$1"
[ -f "$prefix/.ready" ] && exit 0
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
[ -f "$prefix/.ready" ] && exit 0

rm -rf "$prefix"
export WINEPREFIX="$prefix" WINEDEBUG=-all
# No Mono or Gecko (nothing here needs .NET or HTML; their installers would ask).
WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init >"$prefix.log" 2>&1
# A crashing program prints its backtrace and ends instead of waiting in a dialog.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >>"$prefix.log" 2>&1
wineserver --wait
touch "$prefix/.ready"
