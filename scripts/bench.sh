#!/usr/bin/env bash
# Builds in Release mode and prints throughput against the system's own tools.
# Options go to every benchmark: --size-mib N (default 1024), --dir FOLDER (default /var/tmp).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPARCELON_BUILD_TESTS=OFF -DPARCELON_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j"$(nproc)"
for bench in build-bench/bench/parcelon_*_bench; do
  "$bench" "$@"
done
