#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# Builds Parcelon for 64-bit Windows into build-windows/ with mingw-w64 and Qt
# for Windows (built once per machine by build-qt.sh) and ISA-L for Windows
# (likewise, by build-isal.sh), tests included. The
# tests run under Wine: ctest starts each program through wine-run.sh with a
# prefix of this build's own (build-windows/wine). Arguments go to
# `cmake --build` (for example --target parcelon).
set -euo pipefail
cd "$(dirname "$0")/../.."
qt="$(scripts/windows/build-qt.sh | tail -n 1)"
isal="$(scripts/windows/build-isal.sh | tail -n 1)"
cmake -S . -B build-windows -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/scripts/windows/mingw-toolchain.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARCELON_BUILD_TESTS=ON -DPARCELON_WERROR=ON -DPARCELON_ISAL_ROOT="$isal" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/scripts/windows/wine-run.sh;--prefix;$PWD/build-windows/wine;--qt;$qt" \
  >/dev/null
cmake --build build-windows -j"$(nproc)" "$@"
