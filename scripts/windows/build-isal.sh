#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# Builds ISA-L (the erasure code of the recovery files) for Windows as a static
# library from Debian's own libisal source with the mingw-w64 cross compiler,
# its SIMD assembly included (yasm), once per machine: the result lives in a
# cache folder named after the version and this script's hash, and a finished
# build is reused. Prints the install folder on its last line.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
version="$(dpkg-query -W -f='${Version}' libisal-dev)"
recipe_hash="$(sha256sum <"$here/build-isal.sh" | cut -c1-12)"
cache_root="${PARCELON_CACHE:-/var/cache/parcelon}"
prefix="$cache_root/isal-${version%%-*}-windows-x64-$recipe_hash"
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

work="$cache_root/isal-build-$recipe_hash"
rm -rf "$work" "$prefix"
mkdir -p "$work/lists/partial" "$work/src" "$work/sourceparts"
# A deb-src list made from the system's own deb stanzas, kept private so the
# machine's apt setup is left as it was.
awk '/^Types:/ { $0 = "Types: deb-src" } { print }' /etc/apt/sources.list.d/*.sources 2>/dev/null \
  | grep -v '^#' >"$work/sourceparts/deb-src.sources" || true
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list >"$work/sourceparts/deb-src.list"
fi
apt_private=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/sourceparts"
  -o Dir::State::Lists="$work/lists")
apt-get "${apt_private[@]}" update -qq
(cd "$work/src" && apt-get "${apt_private[@]}" source --download-only "libisal=$version" >/dev/null)
dpkg-source --no-check -x "$(ls "$work"/src/*.dsc)" "$work/src/isal" >/dev/null

cd "$work/src/isal"
./autogen.sh >"$work/autogen.log" 2>&1
./configure --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix --enable-static --disable-shared \
  --prefix="$prefix" >"$work/configure.log"
make -j"$(nproc)" >"$work/build.log" 2>&1
make install >"$work/install.log" 2>&1
touch "$prefix/.complete"
cd /
rm -rf "$work"
echo "$prefix"
