#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

# Runs clang-tidy with .clang-tidy's checks over the program's own sources as
# BUILD_DIR compiles them (configured with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
# and built, for Qt's generated files) and names every finding; exits 1 if
# there is one. The tests and the benchmark are left out: their faults show
# as failing tests. Files built only for Windows are read by the Windows pass's
# compiler alone.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:?usage: scripts/check-tidy.sh BUILD_DIR}"
tidy="${CLANG_TIDY:-clang-tidy}"
database="$build/compile_commands.json"
if [[ ! -f "$database" ]]; then
  echo "check-tidy: $database is missing; configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON" >&2
  exit 2
fi

sources=()
while IFS= read -r file; do
  grep -qF "\"file\": \"$PWD/$file\"" "$database" && sources+=("$file")
done < <(git ls-files 'app/*.cpp' 'checksum/*.cpp' 'cli/*.cpp' 'controls/*.cpp' 'join/*.cpp' 'platform/*.cpp' 'split/*.cpp')

report="$(mktemp)"
trap 'rm -f "$report"' EXIT
status=0
printf '%s\0' "${sources[@]}" \
  | xargs -0 -P "$(nproc)" -n 1 "$tidy" -p "$build" --quiet >"$report" 2>/dev/null || status=$?
findings="$(grep -c 'warning:\|error:' "$report" || true)"
if [[ $status -ne 0 || $findings -ne 0 ]]; then
  cat "$report"
  echo "check-tidy: $findings findings in ${#sources[@]} files" >&2
  exit 1
fi
echo "check-tidy: ${#sources[@]} files, no findings"
