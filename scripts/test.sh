#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# Installs what is missing, builds everything and runs every test, four ways:
# the plain build with every test, GNU coreutils' own md5sum tests run against
# its parcelon-cli md5 (and the Debian package built, installed and removed
# again); the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer with checked standard containers (the tests over
# multi-GiB files, label "large", are left to the plain build); each fuzz
# target for a bounded time from its seed corpus; and the Windows build with
# every test under Wine, round trips with the Linux parcelon-cli, the shell
# registration and the zip (scripts/windows/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
# stage LABEL COMMAND...: runs the command and tells how long it took.
stage() {
  local label="$1" started=$SECONDS
  shift
  "$@"
  echo "test.sh: $label took $((SECONDS - started)) s"
}
# Before anything is built: every source, script and build file states its licence.
stage "licence lines" scripts/check-licence-headers.sh
stage "packages" scripts/install-deps.sh
# The layout of every C++ file, before minutes go into building it.
stage "format" scripts/check-format.sh
jobs="$(nproc)"

linux_build() {
  cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARCELON_BUILD_TESTS=ON -DPARCELON_WERROR=ON \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
  cmake --build build-test -j"$jobs"
}
linux_tests() {
  (cd build-test && ctest --output-on-failure --timeout 900 -j"$jobs")
}
stage "linux build" linux_build
# The static checks read the build's compile commands and generated files.
stage "clang-tidy" scripts/check-tidy.sh build-test
stage "linux tests" linux_tests
stage "coreutils' md5sum tests" scripts/check-coreutils-md5sum.sh build-test/cli/parcelon-cli

# The Debian package: built, checked by lintian, installed on this machine,
# looked up as a desktop would, and purged.
debian_package() {
  scripts/package.sh
  scripts/check-package.sh parcelon_*.deb
}
stage "debian package" debian_package

# The sanitizers' settings; the test discovery, which runs the test programs,
# needs them as much as the tests do.
mapfile -t sanitizer_env < <(cmake -P tests/sanitizers/SanitizerEnvironment.cmake 2>&1)

sanitizers() {
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARCELON_SANITIZE=ON -DPARCELON_WERROR=ON \
    -DPARCELON_BUILD_BENCH=OFF >/dev/null
  cmake --build build-sanitize -j"$jobs"
  (cd build-sanitize && env "${sanitizer_env[@]}" ctest --output-on-failure --timeout 900 -j"$jobs" -LE large)
}
stage "sanitizers" sanitizers

fuzz() {
  cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARCELON_FUZZ=ON \
    -DPARCELON_WERROR=ON >/dev/null
  cmake --build build-fuzz -j"$jobs" --target parcelon_fuzzers
  (cd build-fuzz && env "${sanitizer_env[@]}" ctest --output-on-failure -j"$jobs" -L fuzz)
}
stage "fuzz" fuzz

stage "windows pass" scripts/windows/test.sh
