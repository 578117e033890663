#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# Builds in Release mode and runs the benchmark: split, join and MD5 through the
# engines and parcelon-cli against GNU split, cat, openssl md5 and md5sum.
# Options go to the benchmark: --rounds N (default 5), --size-mib N[,N...]
# (default 1024,4096; a size the disk cannot take is skipped), --dir FOLDER
# (default /var/tmp), --par2 on (par2 create beside the recovery files: minutes a run).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The contenders beside our own: coreutils (split, cat, md5sum, dd), openssl and
# xxh128sum (installed with the other dependencies).
if ! command -v openssl >/dev/null || ! command -v par2 >/dev/null; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends openssl par2
fi
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPARCELON_BUILD_TESTS=OFF -DPARCELON_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j2 --target parcelon_bench
build-bench/bench/parcelon_bench "$@"
