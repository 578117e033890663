#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# Installs what is missing, then builds the Debian package into the tree's
# root (parcelon_VERSION_ARCH.deb, replacing an earlier one): the programs in
# a build of their own (build-package/) with Debian's compiler flags,
# installed below /usr.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# Debian's optimisation and hardening flags; the build type adds none of its own.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$CXXFLAGS $CPPFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" \
  -DPARCELON_BUILD_TESTS=OFF -DPARCELON_BUILD_BENCH=OFF >/dev/null
cmake --build build-package -j"$(nproc)"

rm -rf build-package/package
(cd build-package && cpack -G DEB >/dev/null)
rm -f parcelon_*.deb
mv build-package/package/parcelon_*.deb .
ls parcelon_*.deb
