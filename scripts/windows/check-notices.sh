#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# Checks that every program and DLL of an unpacked Windows zip (or installed
# folder) comes with the licences and notices of what it holds, in its
# licenses/ folder, each one the text it should be. A file that no row below
# names fails: a new DLL needs its notice first.
#
#   check-notices.sh FOLDER
set -euo pipefail
folder="$1"

# File pattern (relative to FOLDER; the first row that matches counts) and the
# notices it needs, relative to licenses/.
needs=(
  "parcelon.exe|GPL-3.0.txt ISA-L.txt xxHash.txt mingw-w64.txt"
  "parcelon-cli.exe|GPL-3.0.txt ISA-L.txt xxHash.txt mingw-w64.txt"
  "Qt6Core.dll|Qt/LGPL-3.0.txt GPL-3.0.txt Qt/Qt6Core-third-party.txt"
  "Qt6Gui.dll|Qt/LGPL-3.0.txt GPL-3.0.txt Qt/Qt6Gui-third-party.txt"
  "Qt6*.dll|Qt/LGPL-3.0.txt GPL-3.0.txt"
  "platforms/q*.dll|Qt/LGPL-3.0.txt GPL-3.0.txt"
  "styles/q*.dll|Qt/LGPL-3.0.txt GPL-3.0.txt"
  "libstdc++-6.dll|GCC-runtime.txt GPL-3.0.txt"
  "libgcc_s_seh-1.dll|GCC-runtime.txt GPL-3.0.txt"
  "libwinpthread-1.dll|mingw-w64.txt"
)
# What each notice must say, so that an empty or wrong file does not pass.
says=(
  "README.txt|GNU General Public License"
  "GPL-3.0.txt|GNU GENERAL PUBLIC LICENSE"
  "Qt/LGPL-3.0.txt|GNU LESSER GENERAL PUBLIC LICENSE"
  "Qt/Qt6Core-third-party.txt|University of Cambridge"
  "Qt/Qt6Gui-third-party.txt|The FreeType Project"
  "GCC-runtime.txt|GCC RUNTIME LIBRARY EXCEPTION"
  "mingw-w64.txt|winpthreads"
  "ISA-L.txt|Intel Corporation"
  "xxHash.txt|Yann Collet"
)

problems=0
problem() { echo "check-notices: $*" >&2; problems=$((problems + 1)); }
said() # NOTICE: whether it holds the text it must
{
  local row
  for row in "${says[@]}"; do
    [ "${row%%|*}" = "$1" ] && { grep -qF -- "${row#*|}" "$folder/licenses/$1"; return; }
  done
  return 1
}

[ -f "$folder/licenses/README.txt" ] && said README.txt || problem "licenses/README.txt is missing or does not state the licence"
checked=0
while IFS= read -r file; do
  checked=$((checked + 1))
  notices=
  for row in "${needs[@]}"; do
    # shellcheck disable=SC2053 # the table's patterns
    [[ $file == ${row%%|*} ]] && { notices="${row#*|}"; break; }
  done
  if [ -z "$notices" ]; then
    problem "$file has no notice: add its licence to licenses/ and a row to ${0##*/}"
    continue
  fi
  for notice in $notices; do
    if [ ! -f "$folder/licenses/$notice" ]; then
      problem "$file needs licenses/$notice, which is missing"
    elif ! said "$notice"; then
      problem "licenses/$notice (for $file) is not the text it should be"
    fi
  done
done < <(cd "$folder" && find . -type f \( -iname '*.dll' -o -iname '*.exe' \) ! -path './uninstall.exe' | sed 's|^\./||' | sort)

((checked > 0)) || problem "no program or DLL in $folder"
if ((problems)); then
  exit 1
fi
echo "notices: each of $checked programs and DLLs has its licences in licenses/"
