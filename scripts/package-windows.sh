#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# Installs what is missing, builds Parcelon for 64-bit Windows (build-windows/,
# Qt for Windows built once per machine) and packs, into the tree's root and
# replacing earlier ones, parcelon-VERSION-windows-x64.zip: one folder with
# parcelon.exe, parcelon-cli.exe, the DLLs they load and licenses/ with the
# licences of all of them, which it checks
# (every DLL that a file of the zip imports is in the zip or part of Windows,
# and every DLL in the zip is imported by something); and the installer
# parcelon-VERSION-windows-x64-setup.exe with the same files
# (packaging/windows/parcelon.nsi).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/windows/install-deps.sh
scripts/windows/build.sh --target parcelon parcelon-cli
qt="$(scripts/windows/build-qt.sh | tail -n 1)"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)"
name="parcelon-$version-windows-x64"
stage="build-windows/package/$name"
rm -rf build-windows/package
mkdir -p "$stage/platforms" "$stage/styles"

cp build-windows/app/parcelon.exe build-windows/cli/parcelon-cli.exe "$stage/"
cp "$qt"/bin/Qt6{Core,Gui,Widgets}.dll "$stage/"
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
cp /usr/lib/gcc/x86_64-w64-mingw32/12-posix/{libstdc++-6,libgcc_s_seh-1}.dll \
  /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$stage/"
# Without their debugging sections (libstdc++ alone shrinks from 23 MB to 4 MB).
find "$stage" -type f -exec x86_64-w64-mingw32-strip --strip-debug {} +
# The licences and notices of all of it (scripts/windows/check-zip.sh checks
# that each program and DLL has its own).
scripts/windows/stage-licences.sh "$stage"

# Windows' own DLLs, which a program finds in the system folder. OpenGL comes
# from the system as well (Qt picks desktop or software OpenGL when it runs).
system_dlls='^(api-ms-win-[a-z0-9-]+|advapi32|authz|bcrypt|comctl32|comdlg32|crypt32|d3d9|d3d11|d3d12|dwmapi|dwrite|dxgi|gdi32|imm32|kernel32|mpr|msvcrt|netapi32|ntdll|ole32|oleaut32|opengl32|setupapi|shcore|shell32|shlwapi|user32|userenv|uxtheme|version|winmm|ws2_32|wtsapi32)\.dll$'
imports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z'; }
shipped="$(cd "$stage" && ls *.dll | tr 'A-Z' 'a-z' | sort)"
problems=0
needed=()
while IFS= read -r file; do
  while IFS= read -r dll; do
    needed+=("$dll")
    if ! grep -qxF "$dll" <<<"$shipped" && ! grep -qE "$system_dlls" <<<"$dll"; then
      echo "package-windows: ${file#"$stage/"} needs $dll, which is neither in the zip nor part of Windows" >&2
      problems=1
    fi
  done < <(imports "$file")
done < <(find "$stage" -name '*.exe' -o -name '*.dll')
for dll in $shipped; do
  printf '%s\n' "${needed[@]}" | grep -qxF "$dll" || { echo "package-windows: $dll is in the zip but nothing needs it" >&2; problems=1; }
done

# The window program must be a GUI program: a console program started by the
# shell (a double-click, the context menu, the elevated registration) opens a
# console window beside it. The command-line program is a console program.
subsystem() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^Subsystem\t*[0-9a-f]*\t*//p'; }
for check in "parcelon.exe|(Windows GUI)" "parcelon-cli.exe|(Windows CUI)"; do
  program="${check%%|*}"
  if [ "$(subsystem "$stage/$program")" != "${check#*|}" ]; then
    echo "package-windows: $program is $(subsystem "$stage/$program"), not ${check#*|}" >&2
    problems=1
  fi
done
((problems == 0))

zip_file="$PWD/$name.zip"
rm -f parcelon-*-windows-x64.zip parcelon-*-windows-x64-setup.exe
(cd build-windows/package && zip -q -r -X "$zip_file" "$name")
makensis -V2 -WX -DVERSION="$version" -DSTAGE="$PWD/$stage" -DOUTFILE="$PWD/$name-setup.exe" \
  packaging/windows/parcelon.nsi
echo "$name.zip"
echo "$name-setup.exe"
