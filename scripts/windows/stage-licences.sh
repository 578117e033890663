#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# Writes FOLDER/licenses/, the licences and notices that the Windows zip and
# installer carry (its README.txt says which file covers what): Parcelon's own
# licence, Qt's notices from packaging/windows/licenses/Qt/ (collected from
# Qt's source by collect-qt-notices.sh), and those of the compiler's runtime,
# mingw-w64, ISA-L and xxHash taken from this system's own packages, the
# very ones the build copies or compiles them from.
#
#   stage-licences.sh FOLDER
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
notices="$root/packaging/windows/licenses"
dest="$1/licenses"

# Qt's notices must be those of the Qt that build-qt.sh builds.
qt_version="$(dpkg-query -W -f='${Version}' qt6-base-dev | sed 's/+.*//')"
if [ "$(cat "$notices/Qt/qt-version")" != "$qt_version" ]; then
  echo "stage-licences: the Qt notices are of Qt $(cat "$notices/Qt/qt-version"), the Windows build's Qt is" \
    "$qt_version: run scripts/windows/collect-qt-notices.sh" >&2
  exit 1
fi

rm -rf "$dest"
mkdir -p "$dest/Qt"
cp "$notices/README.txt" "$dest/"
cp "$root/LICENSE" "$dest/GPL-3.0.txt"
cp "$notices"/Qt/*.txt "$dest/Qt/"
cp /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright "$dest/GCC-runtime.txt"
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$dest/mingw-w64.txt"
cp /usr/share/doc/libisal-dev/copyright "$dest/ISA-L.txt"
# The header compiled in (checksum/CMakeLists.txt) opens with its licence.
sed -n '1,/\*\//p' /usr/include/xxhash.h >"$dest/xxHash.txt"
