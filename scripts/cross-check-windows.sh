#!/usr/bin/env bash
# Cross-compiles the shell registration with its Windows backend and a small
# windowless entry (mingw-w64), so a change that breaks the Windows build fails.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-build-windows}"
mkdir -p "$out"
x86_64-w64-mingw32-g++ -std=c++20 -Wall -Wextra -Werror -O1 -I. \
  app/ShellRegistration.cpp platform/registry/RegistryWin.cpp tests/windows/RegisterMain.cpp \
  -static -o "$out/parcelon-register.exe" -lole32 -lshell32
echo "Windows registration backend: cross-compiled $out/parcelon-register.exe"
