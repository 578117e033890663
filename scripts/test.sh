#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARCELON_BUILD_TESTS=ON -DPARCELON_WERROR=ON >/dev/null
cmake --build build-test -j"$(nproc)"
scripts/cross-check-windows.sh build-test/windows
cd build-test
ctest --output-on-failure --timeout 900 -j"$(nproc)"
