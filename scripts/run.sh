#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# Installs what is missing, builds, and opens the window; arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARCELON_BUILD_TESTS=OFF >/dev/null
cmake --build build --target parcelon -j"$(nproc)"
exec build/app/parcelon "$@"
