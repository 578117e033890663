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
"$here/../fetch-debian-source.sh" libisal "$version" "$work" "$work/src/isal"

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
