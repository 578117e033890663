#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# Runs one Windows program under Wine and passes its exit status through:
#
#   wine-run.sh --prefix DIR [--qt QTDIR] PROGRAM.exe [ARGUMENT...]
#
# DIR is a private Wine prefix, made on first use (concurrent first uses wait
# for one another). The program finds Qt's DLLs (QTDIR/bin) and the mingw
# posix runtime on WINEPATH. The Windows build's tests run through this script
# (CMAKE_CROSSCOMPILING_EMULATOR, set by scripts/windows/build.sh).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
prefix=
qt=
while (($#)); do
  case "$1" in
    --prefix) prefix="$2"; shift 2 ;;
    --qt) qt="$2"; shift 2 ;;
    *) break ;;
  esac
done
if [ -z "$prefix" ] || (($# == 0)); then
  echo "usage: $0 --prefix DIR [--qt QTDIR] PROGRAM.exe [ARGUMENT...]" >&2
  exit 2
fi

"$here/wine-prefix.sh" "$prefix"

# Windows paths of Unix folders: Wine maps / to drive Z:.
windows_path() { local p="$1"; printf 'Z:%s' "${p//\//\\}"; }
path_list=()
[ -n "$qt" ] && path_list+=("$(windows_path "$qt/bin")")
for dir in /usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib; do
  path_list+=("$(windows_path "$dir")")
done
WINEPATH="$(IFS=';'; echo "${path_list[*]}")"

export WINEPREFIX="$prefix" WINEPATH WINEDEBUG=-all
# The tests draw offscreen. Wine hands Unix variables on to the program, but
# keeps QT_* ones back (they belong to the host's Qt) unless they are spelled
# WINEQT_*.
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
for name in "${!QT_@}"; do
  export "WINE$name=${!name}"
done
exec wine "$@"
